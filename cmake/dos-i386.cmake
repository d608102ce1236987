# A DOS .COM for a 386 or later, with Debian's clang and lld: real-mode
# code (i386-real-mode.cmake) in one segment laid out by
# src/console/dos/dos.ld. Its programs run under DOSBox, through
# tests/helpers/dosbox_run.py.
include(${CMAKE_CURRENT_LIST_DIR}/i386-real-mode.cmake)
set(PRANKSHELL_DOS ON)

find_program(PRANKSHELL_DOSBOX dosbox)
find_program(PRANKSHELL_PYTHON3 python3)
if(PRANKSHELL_DOSBOX AND PRANKSHELL_PYTHON3)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRANKSHELL_PYTHON3}
      ${CMAKE_CURRENT_LIST_DIR}/../tests/helpers/dosbox_run.py)
endif()
