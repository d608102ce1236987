# The sanitize tree: the hosted tests again under ASan and UBSan, and the
# fuzz target, which comes with clang only.
include(${CMAKE_CURRENT_SOURCE_DIR}/trees/hosted.cmake)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_subdirectory(fuzz)
endif()
