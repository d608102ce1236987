# The VGA's glyphs for the bare PC's own drawing, cut at build time from the
# page's font by src/console/make_vga_font.py (Debian's python3-fonttools,
# for the Python that has it): add_vga_font(VAR) makes vga_font.cpp in the
# current build folder and sets VAR to it, with vga_font.bin beside it for
# the tests that read the pictures.
include(${CMAKE_CURRENT_LIST_DIR}/python_with.cmake)
set(PRANKSHELL_FONT /usr/share/fonts/pc/Px_IBM_VGA9.ttf CACHE FILEPATH
  "The screen's font, Px IBM VGA9")

function(add_vga_font var)
  find_python_with(font_python python3-fonttools fontTools.ttLib)
  set(made ${CMAKE_CURRENT_BINARY_DIR}/vga_font.cpp ${CMAKE_CURRENT_BINARY_DIR}/vga_font.bin)
  set(maker ${PROJECT_SOURCE_DIR}/src/console/make_vga_font.py)
  set(code_page ${PROJECT_SOURCE_DIR}/src/console/cp437.txt)
  add_custom_command(OUTPUT ${made}
    COMMAND ${font_python} ${maker} ${PRANKSHELL_FONT} ${code_page} ${made}
    DEPENDS ${maker} ${PROJECT_SOURCE_DIR}/src/console/code_page.py ${code_page}
            ${PRANKSHELL_FONT} VERBATIM)
  set(${var} ${CMAKE_CURRENT_BINARY_DIR}/vga_font.cpp PARENT_SCOPE)
endfunction()
