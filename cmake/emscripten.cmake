# Building the web page with Debian's Emscripten (package emscripten): its
# own toolchain file, found from wherever emcc is.
find_program(PRANKSHELL_EMCC emcc REQUIRED)
get_filename_component(emcc_real ${PRANKSHELL_EMCC} REALPATH)
get_filename_component(EMSCRIPTEN_ROOT_PATH ${emcc_real} DIRECTORY)
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's optimizer runs under node and needs Debian's acorn, which a
# node other than Debian's does not look for.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
