# The bios tree: the BIOS program's size, and the network boot file's,
# against their budgets, and where each byte goes; the boot code of each on
# an 8086 and a 286, in an emulator. They boot in qemu in the native tree's
# bare PC tests (pc.cmake).
find_llvm_nm()
add_test(NAME bios_size
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/bios_size.py
          $<TARGET_FILE:prankshell> ${PROJECT_BINARY_DIR}/prankshell-bios.map
          ${PROJECT_BINARY_DIR}/CMakeFiles ${PRANKSHELL_LLVM_NM} --check)
add_test(NAME bios_pxe_size
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/bios_size.py
          $<TARGET_FILE:prankshell_pxe> ${PROJECT_BINARY_DIR}/prankshell-bios-pxe.map
          ${PROJECT_BINARY_DIR}/CMakeFiles ${PRANKSHELL_LLVM_NM} --network --check)
set_tests_properties(bios_size bios_pxe_size PROPERTIES TIMEOUT 60 LABELS bench)

include(${PROJECT_SOURCE_DIR}/cmake/python_with.cmake)
find_python_with(unicorn_python python3-unicorn unicorn)
add_test(NAME bios_cpu
  COMMAND ${unicorn_python} ${CMAKE_CURRENT_SOURCE_DIR}/bios_cpu_test.py
          $<TARGET_FILE:prankshell> $<TARGET_FILE:prankshell_pxe>)
set_tests_properties(bios_cpu PROPERTIES TIMEOUT 60 LABELS pc)
