# The program for a bare PC booted by its BIOS, with Debian's clang and lld:
# real-mode code (i386-real-mode.cmake), as on DOS, laid out by
# src/console/bios/bios.ld as one flat file, boot sector first, that is
# written to the start of a disk as it is.
include(${CMAKE_CURRENT_LIST_DIR}/i386-real-mode.cmake)
set(PRANKSHELL_BIOS ON)

# Every section the layout does not place is an error rather than something
# the linker puts somewhere of its own choosing.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--orphan-handling=error")
