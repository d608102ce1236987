# What the DOS and BIOS toolchains share, included by dos-i386.cmake and
# bios-i386.cmake: code for the 386 in real mode with Debian's clang and
# lld (-m16: 32-bit instructions with size prefixes, which real mode runs
# on a 386), freestanding, in one 64 KiB segment laid out by the platform's
# own linker script, written as a flat binary. The C and C++ headers are
# the 32-bit ones of lib32stdc++-12-dev and libc6-dev-i386; nothing of
# their libraries is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(PRANKSHELL_CLANG clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${PRANKSHELL_CLANG})
set(CMAKE_CXX_COMPILER_TARGET i386-linux-gnu)
# No SSE (-march=i386): an old PC's CPU may not have it, and real mode has
# not enabled it; there is no floating point. No tables for unwinding, no
# stack guard (nothing to call on a failure), no position-independent code,
# no guards on a static's first use (nothing runs beside it). Optimised at
# link time as one unit, which saves a seventh of the DOS program.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -flto \
-fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector \
-fno-threadsafe-statics -ffunction-sections -fdata-sections \
-isystem /usr/include/x86_64-linux-gnu")
# The layout is given to each program by the build, where a path with
# blanks stays one argument.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-flto -nostdlib -static -fuse-ld=lld -Wl,--gc-sections \
-Wl,--oformat=binary")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
