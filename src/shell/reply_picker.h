// The unseeded generator behind the five-way replies: every run draws the
// same sequence.
#pragma once

#include <cstdint>

namespace prank {

// Starts at 1 and is never seeded, so every run answers alike.
extern std::uint32_t rand_state;

// Advances the state and returns bits 16 to 30 of it: 0 to 32767.
int rand();

// Scales a draw of rand onto 0 to n - 1 (n > 0). A scaling, not a remainder:
// with n = 5 the draws 0 to 6553 give 0 and 26215 to 32767 give 4.
constexpr int scale_draw(int draw, int n)
{
    // 64 bits so that no n can overflow the product; a shift, since the
    // product is never negative, so that no target needs a call for a
    // 64-bit division.
    return static_cast<int>((static_cast<std::int64_t>(draw) * n) >> 15);
}

// A number from 0 to n - 1 (n > 0).
int random(int n);

} // namespace prank
