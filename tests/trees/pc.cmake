# The bare PC, from the native tree: the USB image, the floppy of its BIOS
# part and the CD image, made by the image preset's target in a nested tree
# (the BIOS and UEFI programs each built in a tree of its own from its
# preset and checked against its budget), then booted in qemu, against this
# build's program in tmux.
set(pc ${nested}/pc)
add_tree_test(pc_image image ${pc} -DTARGET=image)
set_tests_properties(pc_image PROPERTIES FIXTURES_SETUP pc TIMEOUT 600 LABELS pc)
set(efi ${pc}/image-trees/uefi)

# From a disk and from the floppy by SeaBIOS, and by UEFI: OVMF, AAVMF on
# ARM64 and OVMF's IA32 build.
add_test(NAME pc
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pc_test.py $<TARGET_FILE:prankshell>
          ${pc}/prankshell-${PROJECT_VERSION}-usb.img ${pc}/prankshell-${PROJECT_VERSION}-floppy.img)
# The CD image, booted by SeaBIOS, by OVMF and by AAVMF on ARM64, and as a
# stick written from it by SeaBIOS and by OVMF; BOOTX64.EFI by OVMF's PXE
# from qemu's own TFTP; and, as root alone, a room of four machines at once
# from the README's dnsmasq configuration, each given its network boot
# file from the image's trees.
add_test(NAME pc_media
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/media_test.py $<TARGET_FILE:prankshell>
          ${pc}/prankshell-${PROJECT_VERSION}.iso ${pc}/image-trees)
set_tests_properties(pc pc_media PROPERTIES FIXTURES_REQUIRED pc TIMEOUT 1200 LABELS pc)
# The UEFI program's own picture, at two sizes of display, read cell by
# cell with the glyphs its build cut, its cursor's blink timed in qemu's
# clock and the picture at the reset after EXIT; the firmware's console
# given back in the mode a set-up left it in; and its budgets, in qemu's
# count of instructions.
add_test(NAME uefi_display
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/uefi_display_test.py
          $<TARGET_FILE:prankshell> ${pc}/prankshell-${PROJECT_VERSION}-usb.img
          ${efi}/vga_font.bin)
set_tests_properties(uefi_display PROPERTIES FIXTURES_REQUIRED pc TIMEOUT 1200 LABELS pc)
# The BIOS program's network boot file and BOOTX64.EFI, each booted by the
# NIC's PXE ROM from qemu's own TFTP server, then EXIT starting the PC's
# system on its disk; the BIOS file also started with DL 80h, as another
# ROM may leave it.
add_test(NAME netboot
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/netboot_test.py $<TARGET_FILE:prankshell>
          ${pc}/image-trees/bios/prankshell-bios-pxe.bin ${efi}/BOOTX64.EFI)
set_tests_properties(netboot PROPERTIES FIXTURES_REQUIRED pc TIMEOUT 600 LABELS pc)
