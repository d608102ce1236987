# The program for a bare PC booted by its BIOS, with Debian's clang and lld:
# code for the 386 in real mode (-m16), freestanding, as on DOS, laid out by
# src/console/bios/bios.ld as one flat file, boot sector first, that is
# written to the start of a disk as it is. The C and C++ headers are the
# 32-bit ones of lib32stdc++-12-dev and libc6-dev-i386; nothing of their
# libraries is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(PRANKSHELL_BIOS ON)

find_program(PRANKSHELL_CLANG clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${PRANKSHELL_CLANG})
set(CMAKE_CXX_COMPILER_TARGET i386-linux-gnu)
# No SSE, which real mode has not enabled; no tables for unwinding, no stack
# guard, no position-independent code; optimised at link time as one unit.
# Static objects are built without guards, since nothing runs beside them.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -flto \
-fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector \
-fno-threadsafe-statics -ffunction-sections -fdata-sections \
-isystem /usr/include/x86_64-linux-gnu")
# Every section the layout does not place is an error rather than something
# the linker puts somewhere of its own choosing. The layout is given to the
# program by the build, where a path with blanks stays one argument.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-flto -nostdlib -static -fuse-ld=lld -Wl,--gc-sections \
-Wl,--orphan-handling=error -Wl,--oformat=binary")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
