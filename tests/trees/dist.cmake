# The downloads, from the native tree; a release is made from a commit, so
# only in a checkout.
if(NOT GIT_FOUND OR NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
  return()
endif()

# Every download of a release, made as the dist workflow makes it, in a
# tree of its own here; each checked for what it claims to be, the Linux
# and Windows programs through the pipe tests (ARM64 under qemu-aarch64,
# Windows under Wine, its own failures run again as in the windows tree), the static
# program's start-up measured, the source tarball built on its own, and a
# second dist, made elsewhere, later and in another setting (as root, with
# another /etc/localtime too), compared byte for byte.
set(dist ${PROJECT_BINARY_DIR}/dist-a)
set(dist_name ${dist}/out/prankshell-${PROJECT_VERSION})
add_test(NAME dist
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/dist_test.py make
          ${PROJECT_SOURCE_DIR} ${dist} ${PROJECT_VERSION})
add_test(NAME dist_again
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/dist_test.py again
          ${PROJECT_SOURCE_DIR} "${nested}/dist b" ${dist})
add_test(NAME dist_source
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/dist_test.py source
          ${dist} ${PROJECT_VERSION})
add_test(NAME dist_pipes_x86_64
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pipes_test.py
          ${dist_name}-linux-x86_64)
find_program(QEMU_AARCH64 qemu-aarch64 REQUIRED)
add_test(NAME dist_pipes_arm64
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pipes_test.py
          ${QEMU_AARCH64} ${dist_name}-linux-arm64)
find_program(WINE wine REQUIRED)
add_test(NAME dist_pipes_windows
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pipes_test.py
          ${WINE} ${dist}/unzipped/prankshell.exe)
# With the system's texts for its codes, from the helper of the Windows
# tree, built here by the compiler the dist builds with.
find_program(PRANKSHELL_MINGW_CXX x86_64-w64-mingw32-g++-posix REQUIRED)
add_custom_command(OUTPUT windows_reason.exe
  COMMAND ${PRANKSHELL_MINGW_CXX} -O2 -static -o windows_reason.exe
          ${CMAKE_CURRENT_SOURCE_DIR}/helpers/windows_reason.cpp
  DEPENDS helpers/windows_reason.cpp VERBATIM)
add_custom_target(windows_reason_exe ALL DEPENDS windows_reason.exe)
add_test(NAME dist_pipes_dos
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pipes_test.py
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/helpers/dosbox_run.py ${dist}/out/PRANKSHL.COM)
add_test(NAME dist_measure
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/measure.py
          ${dist_name}-linux-x86_64 --check --static)
set_tests_properties(dist PROPERTIES FIXTURES_SETUP dist TIMEOUT 1200 LABELS dist)
set_tests_properties(dist_again dist_source dist_pipes_x86_64 dist_pipes_arm64
  dist_pipes_windows dist_pipes_dos dist_measure PROPERTIES FIXTURES_REQUIRED dist
  TIMEOUT 1200 LABELS dist)
add_wine_fixture(dist_wine ${WINE} ${PROJECT_BINARY_DIR}/dist-wine dist_pipes_windows)
set_property(TEST dist_pipes_windows APPEND PROPERTY ENVIRONMENT
  "PRANKSHELL_WINDOWS_REASON=${CMAKE_CURRENT_BINARY_DIR}/windows_reason.exe")
