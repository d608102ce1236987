# Code page 437, the character a PC's text screen shows for each byte, is
# src/console/cp437.txt alone; the page, the VGA's glyphs and the tests read
# it as it is. add_code_page(VAR) makes the UEFI program's table of it,
# cp437.h, in the current build folder by src/console/code_page.py, and sets
# VAR to it; the folder is the one to include it from.
include(${CMAKE_CURRENT_LIST_DIR}/python_with.cmake)

function(add_code_page var)
  find_python_with(code_page_python python3 sys)
  set(maker ${PROJECT_SOURCE_DIR}/src/console/code_page.py)
  set(made ${CMAKE_CURRENT_BINARY_DIR}/cp437.h)
  add_custom_command(OUTPUT ${made}
    COMMAND ${code_page_python} ${maker} ${made}
    DEPENDS ${maker} ${PROJECT_SOURCE_DIR}/src/console/cp437.txt VERBATIM)
  set(${var} ${made} PARENT_SCOPE)
endfunction()
