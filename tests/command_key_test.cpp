// The command key: which lines become which key (upper-cased a to z only,
// nothing trimmed or split, none from ten bytes on), and the empty line's
// silence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command_key.h"
#include "dialogue_state.h"

namespace {

struct KeyCase {
    std::string line;
    std::string key;
};

// Whatever comes back must also be what short_string holds.
std::string key_of(const std::string& line, int& bad_after)
{
    char short_string[prank::KEY_LIMIT];
    std::memset(short_string, '#', sizeof short_string);
    prank::bad = 0;
    const std::string_view key = prank::command_key(line.c_str(), short_string);
    bad_after = prank::bad;
    EXPECT_EQ(key.data(), short_string);
    EXPECT_EQ(short_string[key.size()], '\0');
    return std::string(key);
}

TEST(CommandKey, UpperCasesWholeLinesShorterThanTen)
{
    const KeyCase cases[] = {
        {"dir", "DIR"},
        {"Dir", "DIR"},
        {"DIR", "DIR"},
        {"mem/c", "MEM/C"},
        {"fuck you", "FUCK YOU"},
        // No trimming, no splitting: blanks stay where they are.
        {"dir ", "DIR "},
        {" dir", " DIR"},
        {"dir a:", "DIR A:"},
        {"       ", "       "},
        {"\tcls", "\tCLS"},
        // Only a to z change; their neighbours in ASCII and bytes above 127
        // stay as they are.
        {"@[`{az", "@[`{AZ"},
        {"\xe1\xe9t\xfa", "\xe1\xe9T\xfa"},
        {"123456789", "123456789"},
        {"abcdefghi", "ABCDEFGHI"},
        // Ten bytes or more never make a key.
        {"abcdefghij", ""},
        {"DOSSHELL /", ""},
        {"GRAPHICS /", ""},
        {std::string(79, 'x'), ""},
        // A line ends at its first NUL, as every string here does.
        {std::string("dir\0xyz", 7), "DIR"},
    };
    for (const KeyCase& c : cases) {
        int bad_after = -1;
        EXPECT_EQ(key_of(c.line, bad_after), c.key) << "line \"" << c.line << '"';
        EXPECT_EQ(bad_after, 0) << "line \"" << c.line << '"';
    }
}

TEST(CommandKey, EmptyLineIsSilent)
{
    for (const std::string& line : {std::string(), std::string("\0dir", 4)}) {
        int bad_after = -1;
        EXPECT_EQ(key_of(line, bad_after), "");
        EXPECT_EQ(bad_after, 1);
    }
}

} // namespace
