# The native tree (the test preset): the hosted tests, the program's
# measurements, its installation and package, the README's commands on a
# fresh Debian; and every other tree's tests, each tree configured from its
# preset in "nested trees", a folder with a blank in its name, so that every
# build and test is tried from such a folder.
include(${CMAKE_CURRENT_SOURCE_DIR}/trees/hosted.cmake)
set(nested "${PROJECT_BINARY_DIR}/nested trees")

# Start-up and per-line instructions, and peak memory, against their
# budgets: figures for the program as shipped, so not under the sanitizers.
add_test(NAME measure
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/measure.py $<TARGET_FILE:prankshell> --check)
set_tests_properties(measure PROPERTIES TIMEOUT 300 LABELS bench)

add_test(NAME docs
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/docs_test.py ${PROJECT_SOURCE_DIR}
          ${PROJECT_BINARY_DIR})
set_tests_properties(docs PROPERTIES TIMEOUT 60)

# The every-text session's generator, on copies of the table.
add_test(NAME every_text
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/every_text_test.py
          $<TARGET_FILE:prankshell>)
set_tests_properties(every_text PROPERTIES TIMEOUT 120 ENVIRONMENT CXX=${CMAKE_CXX_COMPILER})

# Installed into a staging folder, and packaged for Debian.
add_test(NAME install
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/install_test.py
          ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(install PROPERTIES TIMEOUT 600 LABELS install)

# The README's run command, pasted into a fresh minimal Debian 12 and 13;
# its test command, into a fresh minimal Debian 13, with the whole suite
# to pass there.
add_test(NAME newcomer
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/newcomer_test.py run
          ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/newcomer)
add_test(NAME newcomer_tests
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/newcomer_test.py test
          ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/newcomer)
set_tests_properties(newcomer newcomer_tests PROPERTIES LABELS newcomer SKIP_RETURN_CODE 77)
set_tests_properties(newcomer PROPERTIES TIMEOUT 1800)
set_tests_properties(newcomer_tests PROPERTIES TIMEOUT 4500)

# A preset's tree, in a folder of its name there; built, and its tests
# run.
function(add_preset_test name preset)
  add_tree_test(${name} ${preset} ${nested}/${preset} -DRUN_TESTS=ON)
  set_tests_properties(${name} PROPERTIES TIMEOUT 1200 LABELS ${name})
endfunction()
add_preset_test(sanitize sanitize)
add_preset_test(arm64 linux-arm64-test)
add_preset_test(windows windows-test)
# The DOS tree's keyboard sessions are held to this build's program in
# tmux, which PRANKSHELL_NATIVE names.
add_preset_test(dos dos-test)
set_property(TEST dos APPEND PROPERTY ENVIRONMENT "PRANKSHELL_NATIVE=$<TARGET_FILE:prankshell>")

include(${CMAKE_CURRENT_SOURCE_DIR}/trees/page.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/trees/pc.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/trees/dist.cmake)

# The longest first, so that the rest run beside them: the suite again in a
# fresh Debian 13 above all.
set_tests_properties(newcomer_tests PROPERTIES COST 1000)
set_tests_properties(windows web_measure web_measure_webkit web_measure_firefox dos sanitize
  pc pc_image PROPERTIES COST 100)

# In a fresh Debian made by newcomer_test.py, the suite proves the README's
# test command on that release's packages: every build, and every
# platform's tests. The measurements against the budgets are the shipped
# programs', made and measured where releases are made: they are left to
# the suite outside.
if(EXISTS /etc/prankshell-newcomer-root)
  set_tests_properties(measure web_measure web_measure_webkit web_measure_firefox PROPERTIES
    DISABLED TRUE)
  if(TEST dist_measure)
    set_tests_properties(dist_measure PROPERTIES DISABLED TRUE)
  endif()
endif()
