// For the tests in C++ that read the program's screen or output: the text
// of a row of the reply table that has one, as the table has it, so that a
// reworded reply needs no test changed.
#pragma once

#include <string>
#include <string_view>

#include "reply_table.h"

inline std::string fixed_reply(std::string_view key)
{
    for (const prank::ReplyEntry& row : prank::reply_table)
        for (std::string_view k : row.keys)
            if (k == key && row.texts.size() == 1)
                return std::string(row.texts[0]);
    return "(no row of one text for " + std::string(key) + ")";
}
