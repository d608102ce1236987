// Text on its way out, for every platform (output_buffer.h).
#include "output_buffer.h"

#include <algorithm>

void OutputBuffer::flush(Drain drain)
{
    if (len_ > 0 && !failed_ && !drain(buf_, len_))
        failed_ = true;
    len_ = 0;
}

void OutputBuffer::put_in_pieces(std::string_view text, Drain drain)
{
    while (!failed_ && !text.empty()) {
        if (len_ == sizeof buf_)
            flush(drain);
        const std::size_t n = std::min(sizeof buf_ - len_, text.size());
        std::memcpy(buf_ + len_, text.data(), n);
        len_ += n;
        text.remove_prefix(n);
    }
}
