# What the UEFI toolchains share: clang and lld-link, freestanding, for the
# target and machine the including file sets (PRANKSHELL_UEFI_TARGET,
# PRANKSHELL_UEFI_MACHINE), and the name the firmware boots the file by
# from a stick, \EFI\BOOT\<PRANKSHELL_UEFI_NAME>.EFI. Nothing of any
# library is linked.
#
# The C and C++ headers are MinGW-w64's (g++-mingw-w64-x86-64), the only
# ones on the machine made for these targets' type sizes (long of 32 bits,
# wchar_t of 16): their directories are asked of its g++. The program uses
# only those of types and limits, which take their sizes from the compiler,
# so the x86_64 ones serve each target. They are GNU's,
# so clang says it is GNU C too, as it does on Linux, and that -std=c++17
# is strict, which it leaves unsaid in Microsoft's mode.
set(CMAKE_SYSTEM_NAME Generic)
set(PRANKSHELL_UEFI ON)

find_program(PRANKSHELL_CLANG clang++ REQUIRED)
find_program(PRANKSHELL_LLD_LINK lld-link REQUIRED)
find_program(PRANKSHELL_LLVM_AR llvm-ar REQUIRED)
find_program(PRANKSHELL_MINGW_GXX x86_64-w64-mingw32-g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${PRANKSHELL_CLANG})
set(CMAKE_LINKER ${PRANKSHELL_LLD_LINK})
set(CMAKE_AR ${PRANKSHELL_LLVM_AR})

# g++'s search list for C++, without its own compiler headers (stddef.h and
# the like), which clang has of its own: the C++ headers before clang's,
# the C headers after them, as on Linux.
execute_process(COMMAND ${PRANKSHELL_MINGW_GXX} -xc++ -E -v -
  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE mingw_search RESULT_VARIABLE mingw_failed)
execute_process(COMMAND ${PRANKSHELL_MINGW_GXX} -print-file-name=include
  OUTPUT_VARIABLE mingw_own OUTPUT_STRIP_TRAILING_WHITESPACE)
if(mingw_failed OR NOT mingw_search MATCHES "<\\.\\.\\.> search starts here:\n(.*)\nEnd of search list")
  message(FATAL_ERROR "${PRANKSHELL_MINGW_GXX} gave no search list:\n${mingw_search}")
endif()
string(REGEX REPLACE "\n *" ";" mingw_dirs "${CMAKE_MATCH_1}")
get_filename_component(mingw_own "${mingw_own}" REALPATH)
set(uefi_headers "")
foreach(dir IN LISTS mingw_dirs)
  string(STRIP "${dir}" dir)
  get_filename_component(dir "${dir}" REALPATH)
  if(dir STREQUAL mingw_own OR dir STREQUAL "${mingw_own}-fixed")
    continue()
  elseif(dir MATCHES "/c\\+\\+")
    string(APPEND uefi_headers " -isystem ${dir}")
  else()
    string(APPEND uefi_headers " -idirafter ${dir}")
  endif()
endforeach()

# The target by hand: CMake, seeing a compiler that simulates Microsoft's,
# leaves it to Windows' platform files, which a Generic system has not.
# No tables for unwinding, no stack probes (there is no __chkstk), no
# guards on a static's first use (one thread, and nothing to call), each
# function in a section of its own for the linker to drop.
set(CMAKE_CXX_FLAGS_INIT "--target=${PRANKSHELL_UEFI_TARGET} -ffreestanding -fno-exceptions -fno-rtti -fshort-wchar \
-mno-stack-arg-probe -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables \
-ffunction-sections -fdata-sections -fgnuc-version=4.2.1 -D__STRICT_ANSI__${PRANKSHELL_UEFI_FLAGS}${uefi_headers}")
# /Brepro: a hash of the contents where the header's time stamp would be,
# so that every build of a source is the same file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "/machine:${PRANKSHELL_UEFI_MACHINE} /subsystem:efi_application /entry:efi_main /nodefaultlib /Brepro")
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_LINKER> <LINK_FLAGS> <OBJECTS> /out:<TARGET> <LINK_LIBRARIES>")
# What CMake would take from its GNU rules, which it leaves out for a
# compiler that simulates Microsoft's: the headers each object depends on.
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_CXX_DEPFILE_FORMAT gcc)
set(CMAKE_CXX_DEPENDS_USE_COMPILER TRUE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
