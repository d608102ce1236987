# The tests of every tree whose program runs on a hosted system (native,
# sanitize, ARM64, Windows): the unit tests, and the whole program through
# pipes and in a real terminal, under the emulator if there is one. They are
# the quick loop: -L quick.

if(CMAKE_CROSSCOMPILING)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "nothing to run ${CMAKE_SYSTEM_NAME} programs with: set "
      "CMAKE_CROSSCOMPILING_EMULATOR, or for Windows install wine")
  endif()
  # Debian's GoogleTest libraries are for the build machine: build its
  # sources for the target.
  set(PRANKSHELL_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the target when cross-building")
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${PRANKSHELL_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

add_executable(unit_tests
  command_key_test.cpp
  line_editor_test.cpp
  line_reader_test.cpp
  reply_picker_test.cpp
  reply_table_test.cpp
  text_screen_test.cpp)
target_link_libraries(unit_tests PRIVATE prankshell_core GTest::gtest_main)
# The data the unit tests hold the program to, built in as bytes: no file
# to find at run time, under an emulator either. HEADER gets an array NAME
# for each NAME=FILE of tests/data.
function(embed_test_data header)
  set(arrays "")
  foreach(pair ${ARGN})
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 file)
    set(file ${CMAKE_CURRENT_SOURCE_DIR}/data/${file})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} bytes HEX)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
    string(APPEND arrays "inline constexpr unsigned char ${name}[] = {${bytes}};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/${header}
    CONTENT "#pragma once\n${arrays}")
endfunction()
# The session that draws every text of the reply table, which the table's
# test holds the table against; and the line editor's table of keys.
embed_test_data(every_text.h every_text_in=every_text.in every_text_out=every_text.out)
embed_test_data(line_editor_keys.h line_editor_keys=line_editor_keys.txt)
target_include_directories(unit_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_options(unit_tests PRIVATE ${prankshell_link_options})
if(CMAKE_CROSSCOMPILING)
  # Each test at once, as one run of the program, under the emulator.
  set(unit_tests_command unit_tests)
  add_test(NAME unit_tests COMMAND ${unit_tests_command})
  set_tests_properties(unit_tests PROPERTIES TIMEOUT 120 LABELS quick)
else()
  # Each takes milliseconds, sanitizers and all: a limit well above that
  # ends one that loops. A table's case is named by its name alone, which
  # says what its value holds.
  gtest_discover_tests(unit_tests NO_PRETTY_VALUES PROPERTIES TIMEOUT 30 LABELS quick)

  # The UEFI program's drawing, on a picture of the display's pixels: its
  # own file, since it is built here from the UEFI folder, with the VGA's
  # glyphs as that build cuts them.
  include(${PROJECT_SOURCE_DIR}/cmake/vga_font.cmake)
  add_vga_font(vga_font_source)
  add_executable(cell_picture_test cell_picture_test.cpp
    ${PROJECT_SOURCE_DIR}/src/console/uefi/cell_picture.cpp ${vga_font_source})
  target_include_directories(cell_picture_test PRIVATE ${PROJECT_SOURCE_DIR}/src/console/uefi)
  target_link_libraries(cell_picture_test PRIVATE prankshell_core GTest::gtest_main)
  target_link_options(cell_picture_test PRIVATE ${prankshell_link_options})
  gtest_discover_tests(cell_picture_test NO_PRETTY_VALUES PROPERTIES TIMEOUT 60 LABELS quick)

  # That cut held to the font file, whose glyphs font_file_glyphs.py draws
  # from the outlines by a path of its own.
  find_python_with(font_python python3-fonttools fontTools.ttLib)
  set(file_glyphs ${CMAKE_CURRENT_BINARY_DIR}/generated/font_file_glyphs.h)
  set(file_glyphs_maker ${CMAKE_CURRENT_SOURCE_DIR}/helpers/font_file_glyphs.py)
  set(code_page ${PROJECT_SOURCE_DIR}/src/console/cp437.txt)
  add_custom_command(OUTPUT ${file_glyphs}
    COMMAND ${font_python} ${file_glyphs_maker} ${PRANKSHELL_FONT} ${code_page} ${file_glyphs}
    DEPENDS ${file_glyphs_maker} ${PROJECT_SOURCE_DIR}/src/console/code_page.py ${code_page}
            ${PRANKSHELL_FONT} VERBATIM)
  add_executable(vga_font_test vga_font_test.cpp ${vga_font_source} ${file_glyphs})
  target_include_directories(vga_font_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
  target_link_libraries(vga_font_test PRIVATE prankshell_core GTest::gtest_main)
  target_link_options(vga_font_test PRIVATE ${prankshell_link_options})
  gtest_discover_tests(vga_font_test NO_PRETTY_VALUES PROPERTIES TIMEOUT 60 LABELS quick)

  # The UEFI hand-over's reading of a boot option's bytes, likewise from the
  # UEFI folder.
  add_executable(boot_option_test boot_option_test.cpp
    ${PROJECT_SOURCE_DIR}/src/console/uefi/boot_option.cpp)
  target_include_directories(boot_option_test PRIVATE ${PROJECT_SOURCE_DIR}/src/console/uefi)
  target_link_libraries(boot_option_test PRIVATE GTest::gtest_main)
  target_link_options(boot_option_test PRIVATE ${prankshell_link_options})
  gtest_discover_tests(boot_option_test NO_PRETTY_VALUES PROPERTIES TIMEOUT 30 LABELS quick)
endif()

# Python is named by its path, since ctest would run a program named as a
# target under the emulator too. (The commands are kept, for the Windows
# tree to add the tests again in German.)
set(pipes_command ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pipes_test.py
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:prankshell>)
add_test(NAME pipes COMMAND ${pipes_command})
set(terminal_command ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/terminal_test.py
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:prankshell>)
add_test(NAME terminal COMMAND ${terminal_command})
set_tests_properties(pipes terminal PROPERTIES TIMEOUT 120 LABELS quick)
