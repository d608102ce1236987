/*
 * Steps a linear congruential generator and scales its draws.
 */
#include "reply_picker.h"

namespace prank {

std::uint32_t rand_state = 1;

int rand()
{
    // Unsigned, so overflow wraps modulo 2^32; the first draw is 346.
    rand_state = rand_state * 22695477u + 1u;
    return static_cast<int>((rand_state >> 16) & 0x7FFFu);
}

int random(int n)
{
    return scale_draw(rand(), n);
}

} // namespace prank
