# The dos tree: the DOS program through redirected files and at the
# keyboard of DOSBox, with the screen read back from video memory by a
# helper of the tests' own, which also sets the colours under the cursor
# before the program starts; its start on an 8086 and a 286, in an
# emulator; and its size. No unit tests: GoogleTest needs a C library.
find_llvm_nm()
add_test(NAME pipes
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pipes_test.py
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:prankshell>)

foreach(helper DUMP SETATTR PARENT)
  string(TOLOWER ${helper} source)
  add_executable(${helper} helpers/dos/${source}.cpp ${PROJECT_SOURCE_DIR}/src/console/dos/dos_runtime.cpp
    ${PROJECT_SOURCE_DIR}/src/console/freestanding.cpp)
  target_include_directories(${helper} PRIVATE ${PROJECT_SOURCE_DIR}/src/console/dos)
  set_target_properties(${helper} PROPERTIES SUFFIX .COM)
  target_link_options(${helper} PRIVATE ${dos_layout} -Wl,--defsym=__bytes_needed=0xF000)
endforeach()
# The keyboard's sessions are compared with the native program in tmux:
# the one PRANKSHELL_NATIVE names, or one built here in a release tree of
# its own.
set(native ${PROJECT_BINARY_DIR}/native)
add_tree_test(dos_native release ${native} -DUNLESS_ENV=PRANKSHELL_NATIVE)
set_tests_properties(dos_native PROPERTIES FIXTURES_SETUP dos_native TIMEOUT 300 LABELS dos)
add_test(NAME dosbox
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/dos_test.py
          $<TARGET_FILE:prankshell> $<TARGET_FILE:DUMP> $<TARGET_FILE:SETATTR>
          $<TARGET_FILE:PARENT> ${native}/prankshell)
set_tests_properties(pipes dosbox PROPERTIES TIMEOUT 300 LABELS dos)
set_tests_properties(dosbox PROPERTIES FIXTURES_REQUIRED dos_native)

include(${PROJECT_SOURCE_DIR}/cmake/python_with.cmake)
find_python_with(unicorn_python python3-unicorn unicorn)
add_test(NAME dos_cpu
  COMMAND ${unicorn_python} ${CMAKE_CURRENT_SOURCE_DIR}/dos_cpu_test.py $<TARGET_FILE:prankshell>)
set_tests_properties(dos_cpu PROPERTIES TIMEOUT 60 LABELS dos)

add_test(NAME dos_size
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/dos_size.py
          $<TARGET_FILE:prankshell> ${PROJECT_BINARY_DIR}/prankshell.map
          ${PROJECT_BINARY_DIR}/CMakeFiles ${PRANKSHELL_LLVM_NM} --check
          --readme ${PROJECT_SOURCE_DIR}/README.md)
set_tests_properties(dos_size PROPERTIES TIMEOUT 60 LABELS bench)
