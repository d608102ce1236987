# A UEFI application for x86_64 PCs: code for the firmware's calling
# convention (Microsoft's x64, this target's own), linked as a PE32+ EFI
# application that the firmware loads at any address.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PRANKSHELL_UEFI_TARGET x86_64-unknown-windows)
set(PRANKSHELL_UEFI_MACHINE x64)
set(PRANKSHELL_UEFI_NAME BOOTX64)
include(${CMAKE_CURRENT_LIST_DIR}/uefi-common.cmake)
