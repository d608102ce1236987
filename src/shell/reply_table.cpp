#include "reply_table.h"

#include "console.h"
#include "dialogue_state.h"
#include "reply_picker.h"

namespace prank {

namespace {

void act(const ReplyEntry& row)
{
    switch (row.kind) {
    case ReplyKind::ClearThenFixed:
        console_clear();
        [[fallthrough]];
    case ReplyKind::Fixed:
        console_write(row.texts[0]);
        break;
    case ReplyKind::FiveWay:
        Rnd = random(5);
        console_write(row.texts[static_cast<std::size_t>(Rnd)]);
        break;
    case ReplyKind::Silent:
        return;
    }
    console_write("\n\n");
}

// The count in the walk's unroll hint.
static_assert(std::size(reply_table) <= 64, "the walk is written out for 64 rows at most");

} // namespace

void walk_reply_table(std::string_view line_key)
{
    // Every row is tried, even after one has acted; keys are distinct, so
    // at most one acts. Where speed is asked for, the compiler writes the
    // loop out row by row, and each test becomes a comparison with
    // constants: a length first, bytes only when it is equal. Where size
    // is asked for (DOS, the BIOS, UEFI, the page), it stays a loop, which
    // is smaller.
#ifndef __OPTIMIZE_SIZE__
#pragma GCC unroll 64
#endif
    for (const ReplyEntry& row : reply_table) {
        bool is_its_key = false;
        for (std::string_view key : row.keys)
            if (key == line_key)
                is_its_key = true;
        if (is_its_key) {
            act(row);
            bad = 1;
        }
    }
}

} // namespace prank
