# A UEFI application for PCs whose firmware is 32-bit (tablets, netbooks):
# the firmware's calls are cdecl, this target's default; its UINTN and
# pointers are of 32 bits; a PE32 EFI application for any address.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PRANKSHELL_UEFI_TARGET i686-unknown-windows)
set(PRANKSHELL_UEFI_MACHINE x86)
set(PRANKSHELL_UEFI_NAME BOOTIA32)
# What MinGW's GCC says of itself for this target, which MinGW's headers
# ask to tell it from x86_64.
set(PRANKSHELL_UEFI_FLAGS " -D_X86_=1")
include(${CMAKE_CURRENT_LIST_DIR}/uefi-common.cmake)
