// The text screen and the standard streams, as the shell sees them.
#pragma once

#include <cstddef>
#include <string_view>

// Blanks the whole screen and puts the cursor in the top-left cell.
// Does nothing when standard output is not a screen.
void console_clear();

// Writes text to standard output. On a terminal it is on the screen when
// this returns; otherwise it waits in a buffer until input must be waited
// for, the buffer fills, or the program ends. A write error is not
// reported here: it is remembered, later text is dropped, and the input
// ends, since nobody can see the answers any more.
void console_write(std::string_view text);

// Reads one line of standard input into line, at most capacity - 1 bytes and
// a terminator (capacity is 2 or more), and returns how many bytes it stored.
// The newline is consumed, not stored; carriage returns are dropped; the rest
// of a longer line is left for the next call. A byte 26 ends the input as
// the end of the stream does. Once the input has ended, every call returns
// an empty line.
std::size_t console_read_line(char* line, std::size_t capacity);

// True once the input has ended (end of stream, byte 26, a read error, or
// a write error and then the end of what had already been read).
bool console_input_ended();

// Flushes what is left and returns the process's exit status: 0, or 1 if
// reading or writing failed at any point.
int console_finish();
