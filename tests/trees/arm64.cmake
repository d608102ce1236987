# The ARM64 tree: the hosted tests of the static 64-bit ARM Linux program,
# under qemu-aarch64, the toolchain's emulator.
include(${CMAKE_CURRENT_SOURCE_DIR}/trees/hosted.cmake)
