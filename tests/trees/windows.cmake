# The windows tree: the hosted tests of prankshell.exe under Wine, the
# program on pipes that a Windows parent makes, and in a console window;
# then each such test again in German, whose texts for the system's errors
# are not ASCII.
include(${CMAKE_CURRENT_SOURCE_DIR}/trees/hosted.cmake)
target_sources(unit_tests PRIVATE win32_loops_test.cpp)
target_include_directories(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/src/console/windows)

# The program on pipes that a Windows parent makes.
add_executable(windows_pipes_test windows_pipes_test.cpp)
target_link_libraries(windows_pipes_test PRIVATE GTest::gtest)
target_include_directories(windows_pipes_test PRIVATE helpers ${PROJECT_SOURCE_DIR}/src/shell)
target_link_options(windows_pipes_test PRIVATE ${prankshell_link_options})
set(windows_pipes_command windows_pipes_test $<TARGET_FILE:prankshell>)
add_test(NAME windows_pipes COMMAND ${windows_pipes_command})
set_tests_properties(windows_pipes PROPERTIES TIMEOUT 60)
# The system's texts for its error codes, which the pipe tests expect in
# the reports.
add_executable(windows_reason helpers/windows_reason.cpp)
target_link_options(windows_reason PRIVATE ${prankshell_link_options})
# And in a console window with a scrollback, as a double-click opens one,
# which the terminal tests' console, drawn in tmux, has not.
add_executable(windows_console_test windows_console_test.cpp)
target_link_libraries(windows_console_test PRIVATE prankshell_core GTest::gtest)
target_include_directories(windows_console_test PRIVATE helpers
  ${PROJECT_SOURCE_DIR}/src/console/windows)
target_link_options(windows_console_test PRIVATE ${prankshell_link_options})
# Each such test in a Wine folder of its own, made on its first run.
function(add_windows_console_test name folder)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_console_test.py
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${folder}
            $<TARGET_FILE:windows_console_test> $<TARGET_FILE:prankshell>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
add_windows_console_test(windows_console ${CMAKE_CURRENT_BINARY_DIR}/wine-console)

add_wine_fixture(wine ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_CURRENT_BINARY_DIR}/wine
  unit_tests pipes terminal windows_pipes)
set_property(TEST pipes APPEND PROPERTY ENVIRONMENT
  "PRANKSHELL_WINDOWS_REASON=$<TARGET_FILE:windows_reason>")
# Wine now and then fails a program's start or exit around it: such a run
# is made again, and only such a run (tests/helpers/wine_failures.py says
# how they are told from ours). The pipe tests do so for each run of the
# program; the test programs ctest starts itself are started through it.
set_target_properties(unit_tests windows_pipes_test PROPERTIES CROSSCOMPILING_EMULATOR
  "${Python3_EXECUTABLE};${CMAKE_CURRENT_SOURCE_DIR}/helpers/wine_failures.py;${CMAKE_CROSSCOMPILING_EMULATOR}")

# The same tests again in German, in a locale made here, as Wine takes its
# language from the C library's; with Wine folders of their own, so that
# each language's Wine starts in it.
set(locales ${CMAKE_CURRENT_BINARY_DIR}/locale)
add_test(NAME german_locale
  COMMAND ${CMAKE_COMMAND} -DLOCALE=de_DE -DCHARMAP=UTF-8 -DFOLDER=${locales}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/helpers/make_locale.cmake)
set_tests_properties(german_locale PROPERTIES FIXTURES_SETUP german_locale TIMEOUT 120)
set(in_german "")
foreach(test unit_tests pipes terminal windows_pipes)
  add_test(NAME ${test}_german COMMAND ${${test}_command})
  list(APPEND in_german ${test}_german)
endforeach()
add_windows_console_test(windows_console_german ${CMAKE_CURRENT_BINARY_DIR}/wine-console-german)
foreach(test ${in_german} windows_console_german)
  string(REGEX REPLACE "_german$" "" english ${test})
  foreach(property TIMEOUT LABELS)
    get_test_property(${english} ${property} value)
    if(value)
      set_tests_properties(${test} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
endforeach()
add_wine_fixture(wine_german ${CMAKE_CROSSCOMPILING_EMULATOR}
  ${CMAKE_CURRENT_BINARY_DIR}/wine-german ${in_german})
set_property(TEST pipes_german APPEND PROPERTY ENVIRONMENT
  "PRANKSHELL_WINDOWS_REASON=$<TARGET_FILE:windows_reason>")
set(german_tests ${in_german} windows_console_german wine_german_start wine_german_stop)
set_property(TEST ${german_tests} APPEND PROPERTY ENVIRONMENT
  LOCPATH=${locales} LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 LANGUAGE=)
set_property(TEST ${german_tests} APPEND PROPERTY FIXTURES_REQUIRED german_locale)
