// Lines cut out of the input, for every platform (line_reader.h).
#include "line_reader.h"

#include <algorithm>

namespace {

constexpr unsigned char CTRL_Z = 26;

} // namespace

std::size_t LineReader::read_line(char* line, std::size_t capacity, Fill fill)
{
    std::size_t n = 0;
    while (!ended_ && n < capacity - 1) {
        if (pos_ == len_) {
            len_ = fill(block_, sizeof block_);
            pos_ = 0;
            if (len_ == 0) {
                ended_ = true;
                break;
            }
        }
        const unsigned char* p = block_ + pos_;
        const unsigned char* const stop = p + std::min(len_ - pos_, capacity - 1 - n);
        char* out = line + n;
        while (p < stop) {
            const unsigned char c = *p;
            // Newline, carriage return and Ctrl-Z are the only bytes not
            // simply stored; most bytes are past all three.
            if (c <= CTRL_Z && (c == '\n' || c == '\r' || c == CTRL_Z))
                break;
            *out++ = static_cast<char>(c);
            ++p;
        }
        // Consume the byte that stopped the scan, if one did; a carriage
        // return is dropped and the scan goes on.
        const unsigned char c = p < stop ? *p++ : 0;
        pos_ = static_cast<std::size_t>(p - block_);
        n = static_cast<std::size_t>(out - line);
        if (c == '\n')
            break;
        if (c == CTRL_Z)
            ended_ = true;
    }
    line[n] = '\0';
    return n;
}
