// DOS's line editing, key by key, on the PC's text screen of 80 columns,
// which keeps the cursor waiting after a row's 80th character. One table: the keys typed after a prompt, with the last
// line as the template, against the rows echoed, the cursor, the lines
// handed over and the bells.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "line_editor.h"
#include "text_screen.h"

namespace {

constexpr char prompt[] = "C:\\>";

TextScreen screen;
int bells;

void bell()
{
    bells++;
}

void write(const char* text)
{
    screen.write(text, std::strlen(text), bell);
}

// The rows from the top down to the last one written or the cursor's,
// trailing blanks trimmed.
std::vector<std::string> rows()
{
    std::vector<std::string> all;
    std::size_t last = screen.row();
    for (std::size_t r = 0; r < screen.rows(); r++) {
        std::string text;
        for (std::size_t c = 0; c < screen.columns(); c++)
            text += static_cast<char>(screen.cell(r, c).character);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty() && r > last)
            last = r;
        all.push_back(text);
    }
    all.resize(last + 1);
    return all;
}

// Keys written as text ("\b" is Backspace, "\r" Enter) and named keys, in
// one list.
struct Part {
    std::vector<Key> keys;
    Part(const char* text)
    {
        for (; *text; text++)
            keys.push_back(static_cast<unsigned char>(*text));
    }
    Part(std::string text) : Part(text.c_str()) {}
    Part(Key k) : keys{k} {}
};

std::vector<Key> typed(std::initializer_list<Part> parts)
{
    std::vector<Key> all;
    for (const Part& part : parts)
        all.insert(all.end(), part.keys.begin(), part.keys.end());
    return all;
}

struct Case {
    const char* name;
    std::vector<Key> keys;
    // The rows from the prompt's down, trailing blanks trimmed; the
    // cursor's row among them and its column (80: waiting at the row's end).
    std::vector<std::string> rows;
    std::size_t row;
    std::size_t col;
    // Each line handed over, with its newline.
    std::vector<std::string> handed = {};
    int bells = 0;
    // The line typed before, and Enter: the template.
    const char* before = "dir /w";
    std::size_t limit = 127;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

std::string x(std::size_t n)
{
    return std::string(n, 'x');
}

using namespace keys;

const Case cases[] = {
    {"typed characters", typed({"abc"}), {"C:\\>abc"}, 0, 7},
    {"Enter hands the line over", typed({"ver\r"}), {"C:\\>ver", "C:\\>"}, 1, 4, {"ver\n"}},
    {"an empty line", typed({"\r"}), {"C:\\>", "C:\\>"}, 1, 4, {"\n"}},
    {"Backspace", typed({"abc\b"}), {"C:\\>ab"}, 0, 6},
    {"Left, as Backspace", typed({"abc", left}), {"C:\\>ab"}, 0, 6},
    {"Backspace on an empty line leaves the prompt", typed({"\b\ba"}), {"C:\\>a"}, 0, 5},
    {"Escape: a backslash, and the next row under the first character",
     typed({"xyz", escape}), {"C:\\>xyz\\", ""}, 1, 4},
    {"Escape, then F3: the whole template", typed({"xyz", escape, f3}),
     {"C:\\>xyz\\", "    dir /w"}, 1, 10},
    {"Escape, then Backspace: the indentation stays", typed({"x", escape, "\b\b"}),
     {"C:\\>x\\", ""}, 1, 4},
    {"Escape, then Enter: only what was typed after it",
     typed({"xyz", escape, "ver\r"}), {"C:\\>xyz\\", "    ver", "C:\\>"}, 2, 4, {"ver\n"}},
    {"F5: an @, and the line so far is the template", typed({"ver", f5, f3}),
     {"C:\\>ver@", "    ver"}, 1, 7},
    {"F5, Escape, F3", typed({"abc", f5, escape, f3}), {"C:\\>abc@", "    \\", "    abc"}, 2, 7},
    {"F1: the template's next character", typed({f1}), {"C:\\>d"}, 0, 5},
    {"F1 thrice", typed({f1, f1, f1}), {"C:\\>dir"}, 0, 7},
    {"Right thrice, as F1", typed({right, right, right}), {"C:\\>dir"}, 0, 7},
    {"F1 past the template's end types nothing", typed({f3, f1, f1, "."}),
     {"C:\\>dir /w."}, 0, 11},
    {"F3, Enter: the template again", typed({f3, "\r"}), {"C:\\>dir /w", "C:\\>"}, 1, 4,
     {"dir /w\n"}},
    {"F1 F1 Backspace F1", typed({f1, f1, "\b", f1}), {"C:\\>di"}, 0, 6},
    {"Del Del F3: two skipped", typed({del, del, f3}), {"C:\\>r /w"}, 0, 8},
    {"a character types over the template", typed({"v", f3}), {"C:\\>vir /w"}, 0, 10},
    {"Ins, x, F3: x put in", typed({insert, "x", f3}), {"C:\\>xdir /w"}, 0, 11},
    {"Ins x Ins y F3", typed({insert, "x", insert, "y", f3}), {"C:\\>xyir /w"}, 0, 11},
    {"F2 /: up to the slash, not including it", typed({f2, "/"}), {"C:\\>dir"}, 0, 8},
    {"F2 q, not in the template: nothing", typed({f2, "q", f1}), {"C:\\>d"}, 0, 5},
    {"F2 F1: F1 used up", typed({f2, f1}), {"C:\\>"}, 0, 4},
    {"F2 d: the template's present character is passed over", typed({f2, "d"}),
     {"C:\\>da"}, 0, 6, {}, 0, "dadd"},
    {"F4 / F3: from the slash on", typed({f4, "/", f3}), {"C:\\>/w"}, 0, 6},
    {"F4 q F3: nothing skipped", typed({f4, "q", f3}), {"C:\\>dir /w"}, 0, 10},
    {"F4 Enter F3: Enter used up", typed({f4, "\r", f3}), {"C:\\>dir /w"}, 0, 10},
    {"Ins ends at Enter", typed({"di", insert, "\r", "x", f3}), {"C:\\>di", "C:\\>xi"}, 1, 6,
     {"di\n"}},
    {"Ins ends at Escape", typed({insert, escape, "x", f3}), {"C:\\>\\", "    xir /w"}, 1, 10},
    {"Ins ends at F5", typed({"di", insert, f5, "x", f3}), {"C:\\>di@", "    xi"}, 1, 6},
    {"Ins Enter, then x F3", typed({insert, "\r", "x", f3}), {"C:\\>", "C:\\>x"}, 1, 5, {"\n"}},
    {"Ctrl-Z: ^Z, and byte 26 in the line", typed({"dir", ctrl_z, "ver\r"}),
     {"C:\\>dir^Zver", "C:\\>"}, 1, 4, {"dir\x1aver\n"}},
    {"F6, as Ctrl-Z", typed({f6, "\r"}), {"C:\\>^Z", "C:\\>"}, 1, 4, {"\x1a\n"}},
    {"Backspace takes ^Z back whole", typed({"dir", ctrl_z, "\b"}), {"C:\\>dir"}, 0, 7},
    {"Ctrl-C: ^C, an empty line, the template kept", typed({"dir", ctrl_c, f3}),
     {"C:\\>dir^C", "C:\\>dir /w"}, 1, 10, {"\n"}},
    {"Ctrl-Break, as Ctrl-C", typed({"dir", ctrl_break}), {"C:\\>dir^C", "C:\\>"}, 1, 4, {"\n"}},
    {"Ctrl-C while F2 waits", typed({f2, ctrl_c}), {"C:\\>^C", "C:\\>"}, 1, 4, {"\n"}},
    {"Tab: blanks to the next column of eight, byte 9 in the line", typed({"ab\tc\r"}),
     {"C:\\>ab  c", "C:\\>"}, 1, 4, {"ab\tc\n"}},
    {"Backspace takes a tab's blanks back", typed({"ab\tc\b\b"}), {"C:\\>ab"}, 0, 6},
    {"a tab stops at the row's last column", typed({x(70), "\t\tz"}),
     {"C:\\>" + x(70) + "     z"}, 0, 80},
    {"a tab at a row's end moves nothing", typed({x(76), "\t\b", "y"}),
     {"C:\\>" + x(76), "y"}, 1, 1},
    {"the 80th character waits at the row's end", typed({x(76)}), {"C:\\>" + x(76)}, 0, 80},
    {"Backspace across a row's start", typed({x(77), "\b\b"}), {"C:\\>" + x(75)}, 0, 79},
    {"^Z across a row's start, taken back whole", typed({x(75), ctrl_z, "\b"}),
     {"C:\\>" + x(75)}, 0, 79},
    {"Backspace back over a row's end, then typing", typed({x(80), "\b\b\b\b\b\bab"}),
     {"C:\\>" + x(74) + "ab"}, 0, 80},
    {"the bell past the limit", typed({"abcdefg\r"}), {"C:\\>abcde", "C:\\>"}, 1, 4,
     {"abcde\n"}, 2, "", 5},
    {"F3 stops at the limit, with one bell", typed({"ab", insert, "c", f3}),
     {"C:\\>abcr"}, 0, 8, {}, 1, "dir /w", 4},
    {"other keys and control characters are ignored",
     typed({Key{1}, Key{0x0A}, Key{0x141}, Key{0x147}, Key{0x148}, Key{0x150}, "\x7f\xff"}),
     {"C:\\>\x7f\xff"}, 0, 6},
};

class LineEditorTest : public testing::TestWithParam<Case> {};

TEST_P(LineEditorTest, EchoCursorAndLine)
{
    const Case& c = GetParam();
    screen.start(25, 80, 0x07);
    bells = 0;
    LineEditor editor(screen, bell, c.limit);
    write(prompt);
    for (const char* k = c.before; *k; k++)
        editor.take(static_cast<unsigned char>(*k));
    ASSERT_TRUE(editor.take(enter));
    screen.clear(0x07);
    bells = 0;
    write(prompt);

    std::vector<std::string> handed;
    for (Key k : c.keys) {
        if (editor.take(k)) {
            handed.emplace_back(reinterpret_cast<const char*>(editor.line()), editor.line_size());
            write(prompt);
        }
    }
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(std::make_pair(screen.row(), screen.column()), std::make_pair(c.row, c.col))
        << "the cursor";
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(bells, c.bells) << "bells";
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
