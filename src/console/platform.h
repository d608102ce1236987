// The seam between the console's rules, which are the same everywhere
// (console.cpp), and each platform's file: the system's calls that read,
// write and clear, and tell a screen from a file or a pipe. A platform's
// file says why a call failed itself, through report(), since only it
// knows the system's codes; console.cpp decides what follows.
#pragma once

#include <cstddef>

namespace platform {

// The platform's own code for why something failed: errno, GetLastError().
using Error = unsigned long;

// Given by each platform's file.

// True if standard output is a screen, which must show text at once. Asked
// once, by on_screen().
bool is_screen();

// Stores up to size bytes of standard input in block, waiting for them, and
// returns how many; 0 at the end of the input or, once reported, on a
// failure.
std::size_t read_input(unsigned char* block, std::size_t size);

// Writes all size bytes to standard output, waiting if need be; or reports
// why it cannot and returns false. size is at most OutputBuffer::capacity.
bool write_output(const char* bytes, std::size_t size);

// The system's text for err, at most room bytes and no line end, in the
// bytes that write_error_line takes; returns its length.
std::size_t error_text(Error err, char* text, std::size_t room);

// Writes one line of size bytes to standard error, with the platform's line
// end added (line has room for two bytes more), in one write.
void write_error_line(char* line, std::size_t size);

// Blanks the whole screen and puts the cursor in the top-left cell. Called
// only when standard output is a screen.
void clear_screen();

// Called once, after the last output has been written. The page goes on
// after the program has ended, and stops taking input here.
void finish();

// Given by console.cpp, for the platform's files.

// Remembers that reading or writing failed, and says why on standard error:
// "prankshell: WHAT error: REASON".
void report(const char* what, Error err);

// is_screen(), as it was found the first time. A screen's output is
// written at every console_write, so nothing waits when it is cleared.
bool on_screen();

// For an output failure found other than by a write.
void fail_output();

} // namespace platform
