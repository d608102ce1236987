// Lines cut out of the input, by the same rules on every platform. Where the
// bytes come from is the platform's business: it hands them over through one
// function that fills a block.
#pragma once

#include <cstddef>

#include "buffer_alignment.h"

class LineReader {
public:
    // Stores up to size bytes of input in block and returns how many, waiting
    // for them if need be; returns 0 once the input has ended or failed.
    using Fill = std::size_t (*)(unsigned char* block, std::size_t size);

    // As console_read_line: at most capacity - 1 bytes and a terminator; the
    // newline is consumed, carriage returns are dropped, a byte 26 ends the
    // input, and once it has ended every call returns an empty line. fill is
    // called only when the block is used up and the input has not ended.
    std::size_t read_line(char* line, std::size_t capacity, Fill fill);

    bool ended() const { return ended_; }

private:
    // A page, in one page of memory where there are pages.
    alignas(PRANKSHELL_BUFFER_ALIGNMENT) unsigned char block_[4096] = {};
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
};
