#include "reply_table.h"

#include <cstring>
#include <utility>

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

// The walk is spelt out at compile time, row by row and key by key in the
// table's order, so that each test is a comparison with constants: a length
// first, and bytes only when it is equal.
template <std::size_t Row, std::size_t Key>
bool is_key(std::string_view line_key)
{
    constexpr std::string_view key = reply_table[Row].keys[Key];
    return line_key.size() == key.size()
        && std::memcmp(line_key.data(), key.data(), key.size()) == 0;
}

template <std::size_t Row, std::size_t... Key>
bool has_key(std::string_view line_key, std::index_sequence<Key...>)
{
    return (is_key<Row, Key>(line_key) || ...);
}

template <std::size_t Row>
void try_row(std::string_view line_key)
{
    constexpr const ReplyEntry& row = reply_table[Row];
    if (has_key<Row>(line_key, std::make_index_sequence<row.keys.size()>{})) {
        act(row);
        bad = 1;
    }
}

template <std::size_t... Row>
void walk(std::string_view line_key, std::index_sequence<Row...>)
{
    // Every row is tried, even after one has acted; keys are distinct, so
    // at most one acts.
    (try_row<Row>(line_key), ...);
}

} // namespace

void walk_reply_table(std::string_view key)
{
    walk(key, std::make_index_sequence<std::size(reply_table)>{});
}

} // namespace prank
