# After the link: the .EFI, the font's 4,096 bytes and all, fits its
# budget, said as it links; and the map shows no dynamic initializer, which
# nothing would run, since no C runtime starts the program. cmake -DIMAGE=BOOTX64.EFI -DMAP=BOOTX64.map -P check_image.cmake
set(limit 32768)
file(SIZE "${IMAGE}" size)
if(size GREATER limit)
  message(FATAL_ERROR "${IMAGE} is ${size} bytes, more than its ${limit}")
endif()
message(STATUS "${IMAGE}: ${size} bytes, of its ${limit}")
file(STRINGS "${MAP}" initializers REGEX "\\.CRT\\$XC")
if(initializers)
  message(FATAL_ERROR "${IMAGE} has initializers that nothing runs:\n${initializers}")
endif()
