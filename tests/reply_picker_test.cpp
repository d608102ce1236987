// The reply picker: the unseeded generator's first draws, the same in every
// run, and the scaling of a draw onto 0 to n - 1 rather than a remainder.
#include <gtest/gtest.h>

#include "reply_picker.h"

namespace {

TEST(ReplyPicker, FirstDrawOfARunIs346)
{
    prank::rand_state = 1;
    EXPECT_EQ(prank::rand(), 346);
}

TEST(ReplyPicker, EveryRunDrawsTheSameTwenty)
{
    const int expected[] = {0, 0, 1, 0, 1, 1, 2, 0, 3, 4, 1, 2, 0, 3, 2, 0, 0, 4, 3, 3};
    prank::rand_state = 1;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(prank::random(5), expected[i]) << "draw " << i;
}

// A remainder would give 6554 % 5 = 4 and 26215 % 5 = 0.
TEST(ReplyPicker, ScalesRatherThanTakingARemainder)
{
    const struct {
        int draw;
        int result;
    } cases[] = {
        {0, 0}, {6553, 0}, {6554, 1}, {13107, 1}, {13108, 2},
        {26214, 3}, {26215, 4}, {32767, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prank::scale_draw(c.draw, 5), c.result) << "draw " << c.draw;
}

TEST(ReplyPicker, StaysInRangeForAnyN)
{
    EXPECT_EQ(prank::scale_draw(32767, 1), 0);
    EXPECT_EQ(prank::scale_draw(32767, 2147483647), 2147418111);
}

} // namespace
