# What the kinds of tree share: nested trees, llvm-nm for the size tests,
# and Wine's server around the tests that run under it.

# A test that configures a preset into TREE, a folder of a build tree, so
# that no test writes into the checkout, and builds it; the further
# arguments are cmake/preset_tree.cmake's options, -DRUN_TESTS=ON to run
# the tree's tests too.
function(add_tree_test name preset tree)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DPRESET=${preset} -DTREE=${tree} -DSOURCE=${PROJECT_SOURCE_DIR}
            ${ARGN} -P ${PROJECT_SOURCE_DIR}/cmake/preset_tree.cmake)
endfunction()

# The size tests read the objects, LLVM's bitcode, with the llvm-nm of the
# clang that made them.
macro(find_llvm_nm)
  get_filename_component(clang_folder ${CMAKE_CXX_COMPILER} REALPATH)
  get_filename_component(clang_folder ${clang_folder} DIRECTORY)
  find_program(PRANKSHELL_LLVM_NM llvm-nm HINTS ${clang_folder} NO_DEFAULT_PATH)
  find_program(PRANKSHELL_LLVM_NM llvm-nm REQUIRED)
endmacro()

# Wine's server, and the programs it starts in the background, outlive the
# test that starts them and would hold its output open, so that ctest waits
# for them. They are started once, writing to a log instead, before the tests
# that need them, and stopped after; a server left from a run that was broken
# off is stopped first. The desktop is kept up from the start: started again
# later, it can hold up the keyboard of the console in the terminal for ten
# seconds. Each set of tests has a Wine folder of its own, and no debugging
# chatter on stderr.
function(add_wine_fixture name wine prefix)
  find_program(WINESERVER wineserver REQUIRED)
  add_test(NAME ${name}_start
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/helpers/wine_start.sh ${WINESERVER} ${wine})
  add_test(NAME ${name}_stop COMMAND ${WINESERVER} -k)
  set_tests_properties(${name}_start PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 300)
  set_tests_properties(${name}_stop PROPERTIES FIXTURES_CLEANUP ${name} TIMEOUT 60)
  set_tests_properties(${name}_start ${name}_stop ${ARGN} PROPERTIES
    ENVIRONMENT "WINEPREFIX=${prefix};WINEDEBUG=-all;XDG_RUNTIME_DIR=${prefix}-runtime")
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED ${name})
endfunction()
