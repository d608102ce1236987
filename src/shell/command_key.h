// Turns a typed line into the key that the reply table is searched with.
#pragma once

#include <cstddef>
#include <string_view>

namespace prank {

// Only lines shorter than this can become a key.
constexpr std::size_t KEY_LIMIT = 10;

// Fills short_string (room for KEY_LIMIT bytes) with buffer upper-cased if
// buffer is shorter than KEY_LIMIT, else with the empty string, and returns
// a view of it. An empty buffer is silent: it sets bad.
std::string_view command_key(const char* buffer, char* short_string);

} // namespace prank
