// Text on its way out, by the same rules on every platform: it gathers in one
// page and leaves in as few writes as the platform allows. Once a write has
// failed, later text is dropped. How the bytes are written is the platform's
// business: it hands over one function that writes a block.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "buffer_alignment.h"

class OutputBuffer {
public:
    // The most that one drain is handed.
    static constexpr std::size_t capacity = 4096;

    // Writes all size bytes, waiting if need be; or reports why it cannot
    // and returns false.
    using Drain = bool (*)(const char* bytes, std::size_t size);

    void put(std::string_view text, Drain drain)
    {
        if (text.size() <= sizeof buf_ - len_) {
            std::memcpy(buf_ + len_, text.data(), text.size());
            len_ += text.size();
        } else {
            put_in_pieces(text, drain);
        }
    }

    // Empties the buffer; what was in it is written unless a write failed.
    void flush(Drain drain);

    // For an output failure found other than by a write.
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }

private:
    // Text that does not fit in what is left. Kept out of line so that the
    // common case needs no registers saved.
    void put_in_pieces(std::string_view text, Drain drain);

    // A page, in one page of memory where there are pages.
    alignas(PRANKSHELL_BUFFER_ALIGNMENT) char buf_[capacity] = {};
    std::size_t len_ = 0;
    bool failed_ = false;
};
