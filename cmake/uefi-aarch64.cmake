# A UEFI application for 64-bit ARM machines (servers, laptops, the virtual
# machines of ARM hosts): the firmware's calling convention is AAPCS64,
# this target's own; a PE32+ EFI application for any address. These
# machines have no PC speaker, so the bell is silent: the speaker's
# header is a silent one of this architecture's folder.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PRANKSHELL_UEFI_TARGET aarch64-unknown-windows)
set(PRANKSHELL_UEFI_MACHINE arm64)
set(PRANKSHELL_UEFI_NAME BOOTAA64)
include(${CMAKE_CURRENT_LIST_DIR}/uefi-common.cmake)
