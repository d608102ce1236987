// The Windows console's write and read loops, over the calls they make, so
// that a test can hand them calls that write less than asked or are broken
// off, which Wine's pipes and files never do.
#pragma once

#include <cstddef>

#include <windows.h>

namespace win32 {

using WriteCall = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using ReadCall = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using ConsoleCheck = bool (*)(HANDLE);

// True if handle is a console's, input or output.
bool is_console(HANDLE handle);

// Writes all size bytes through write, as many calls as it takes; or
// reports why it cannot and returns false.
bool write_all(WriteCall write, HANDLE out, const char* bytes, std::size_t size);

// What read_input does with one handle: up to size bytes, or 0 at the end
// of the input or, once reported, on a failure.
std::size_t read_some(ReadCall read, ConsoleCheck console, HANDLE in, unsigned char* block,
                      std::size_t size);

} // namespace win32
