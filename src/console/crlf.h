// For DOS and Windows: text mode's line end, where the programs reading our
// output expect it: each newline goes out as CR LF. What the bytes are
// written with is the platform's business.
#pragma once

#include <cstddef>

// Writes size bytes through write, a function taking (bytes, count) and
// returning false if they could not all be written, with each LF made
// CR LF, in pieces of at most Room bytes gathered in a buffer on the stack;
// false as soon as a piece could not be written. A Room of twice the
// block's size writes any block in one piece.
template <std::size_t Room, typename Write>
bool write_crlf(const char* bytes, std::size_t size, Write write)
{
    static_assert(Room >= 2, "a newline made CR LF fits");
    char piece[Room];
    std::size_t len = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n')
            piece[len++] = '\r';
        piece[len++] = bytes[i];
        // Out as soon as the next byte might not fit, made CR LF.
        if (len > Room - 2 || i + 1 == size) {
            if (!write(piece, len))
                return false;
            len = 0;
        }
    }
    return true;
}
