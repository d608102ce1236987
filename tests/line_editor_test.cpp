// DOS's line editing, key by key, on the PC's text screen, which keeps the
// cursor waiting after a row's last character. One table: the keys typed
// after a prompt, with the last line as the template, against the rows
// echoed, the cursor, the bells, and the lines as every platform reads them:
// keys taken while no line is left, then hand_out in blocks.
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
    // The most hand_out is asked for at a time: the shell's reader's block,
    // or less.
    std::size_t block = 4096;
    // The screen's width.
    std::size_t columns = 80;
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
    {"lines handed out three bytes at a time", typed({"ver\r", "dir /p\r"}),
     {"C:\\>ver", "C:\\>dir /p", "C:\\>"}, 2, 4, {"ver\n", "dir /p\n"}, 0, "dir /w", 127, 3},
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
    {"other control characters: ^ and a letter, their bytes in the line",
     typed({"a", Key{0x01}, Key{0x1F}, "b\r"}), {"C:\\>a^A^_b", "C:\\>"}, 1, 4,
     {"a\x01\x1f" "b\n"}},
    {"Backspace takes ^A and ^Z back whole", typed({"dir", Key{0x01}, ctrl_z, "\b\b\r"}),
     {"C:\\>dir", "C:\\>"}, 1, 4, {"dir\n"}},
    {"Ctrl-J: the line goes on at the next row's start, nothing added",
     typed({"ab", ctrl_j, "c\r"}), {"C:\\>ab", "c", "C:\\>"}, 2, 4, {"abc\n"}},
    {"Backspace after Ctrl-J takes the row's end back with the character",
     typed({"ab", ctrl_j, "\bc"}), {"C:\\>ac"}, 0, 6},
    {"Ctrl-C: ^C, an empty line, the template kept", typed({"dir", ctrl_c, f3}),
     {"C:\\>dir^C", "C:\\>dir /w"}, 1, 10, {"\n"}},
    {"Ctrl-Break, as Ctrl-C", typed({"dir", ctrl_break}), {"C:\\>dir^C", "C:\\>"}, 1, 4, {"\n"}},
    {"Ctrl-C ends F2's wait: the next key is typed", typed({f2, ctrl_c, "/"}),
     {"C:\\>^C", "C:\\>/"}, 1, 5, {"\n"}},
    {"Tab: blanks to the next column of eight, byte 9 in the line", typed({"abcde\tc\r"}),
     {"C:\\>abcde       c", "C:\\>"}, 1, 4, {"abcde\tc\n"}},
    {"Backspace takes a tab's blanks back", typed({"ab\tc\b\b"}), {"C:\\>ab"}, 0, 6},
    {"a tab to the row's end, the next character on the next row", typed({x(68), "\ty"}),
     {"C:\\>" + x(68), "y"}, 1, 1},
    {"a tab in the row's last column takes its cell", typed({x(75), "\ty"}),
     {"C:\\>" + x(75), "y"}, 1, 1},
    {"a tab while the cursor waits at the row's end: eight blanks below",
     typed({x(76), "\ty"}), {"C:\\>" + x(76), "        y"}, 1, 9},
    {"Backspace takes tabs back across a row's end", typed({x(74), "\t\t\b\by"}),
     {"C:\\>" + x(74) + "y"}, 0, 79},
    {"a tab stops at the row's end of 132 columns", typed({x(124), "\ty"}),
     {"C:\\>" + x(124), "y"}, 1, 1, {}, 0, "dir /w", 127, 4096, 132},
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
    {"byte 0 and keys that type nothing are ignored",
     typed({Key{0}, Key{0x103}, Key{0x141}, Key{0x147}, Key{0x148}, Key{0x150}, "\x7f\xff"}),
     {"C:\\>\x7f\xff"}, 0, 6},
};

// Takes keys as every platform does, while no line is left, and hands each
// line out in blocks of at most block bytes; the prompt follows a whole line.
std::vector<std::string> read_lines(LineEditor& editor, const std::vector<Key>& keys,
                                    std::size_t block)
{
    std::vector<std::string> lines;
    std::string line;
    auto next = keys.begin();
    for (;;) {
        while (!editor.has_line_left() && next != keys.end())
            editor.take(*next++);
        if (!editor.has_line_left())
            return lines;
        unsigned char piece[LineEditor::max_limit + 1];
        const std::size_t n = editor.hand_out(piece, block);
        if (n == 0 || n > block) {
            ADD_FAILURE() << "hand_out gave " << n << " bytes of at most " << block;
            return lines;
        }
        line.append(reinterpret_cast<const char*>(piece), n);
        if (!editor.has_line_left()) {
            lines.push_back(line);
            line.clear();
            write(prompt);
        }
    }
}

class LineEditorTest : public testing::TestWithParam<Case> {};

TEST_P(LineEditorTest, EchoCursorAndLine)
{
    const Case& c = GetParam();
    screen.start(25, c.columns, 0x07);
    bells = 0;
    LineEditor editor(screen, bell, c.limit);
    write(prompt);
    ASSERT_EQ(read_lines(editor, typed({c.before, "\r"}), c.block).size(), 1u);
    screen.clear(0x07);
    bells = 0;
    write(prompt);

    const std::vector<std::string> handed = read_lines(editor, c.keys, c.block);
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
