#include "reply_table.h"

#include <cstring>

#include "../console/console.h"
#include "flags.h"
#include "reply_picker.h"

namespace prank {

namespace {

// Lengths first: most keys differ in length, and then no bytes are read.
// No key is empty, so equal lengths leave a first byte to look at.
bool same(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool has_key(const Strings& keys, std::string_view key)
{
    for (std::string_view k : keys)
        if (same(k, key))
            return true;
    return false;
}

void reply(std::string_view text)
{
    console_write(text);
    console_write("\n\n");
}

} // namespace

void walk_reply_table(std::string_view key)
{
    // Every row is tried, even after one has acted; keys are distinct, so
    // at most one acts.
    for (const ReplyEntry& row : reply_table) {
        if (!has_key(row.keys, key))
            continue;
        switch (row.kind) {
        case ReplyKind::ClearThenFixed:
            console_clear();
            reply(row.texts[0]);
            break;
        case ReplyKind::Fixed:
            reply(row.texts[0]);
            break;
        case ReplyKind::FiveWay:
            Rnd = random(5);
            reply(row.texts[static_cast<std::size_t>(Rnd)]);
            break;
        case ReplyKind::Silent:
            break;
        }
        bad = 1;
    }
}

} // namespace prank
