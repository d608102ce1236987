// DOS's line editing, key by key, on the PC's text screen, which keeps the
// cursor waiting after a row's last character. Every case of the table in
// tests/data/line_editor_keys.txt, built in: the keys typed after a prompt,
// with the last line as the template, against the rows echoed, the cursor,
// the bells, and the lines as every platform reads them: keys taken while
// no line is left, then hand_out in blocks.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "line_editor.h"
#include "line_editor_keys.h"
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

struct Case {
    std::string name;
    std::vector<Key> keys;
    // The rows from the prompt's down, trailing blanks trimmed; the
    // cursor's row among them and its column (80: waiting at the row's end).
    std::vector<std::string> rows;
    std::size_t row = 0;
    std::size_t col = 0;
    // Each line handed over, with its newline.
    std::vector<std::string> handed;
    int bells = 0;
    // The line typed before, and Enter: the template.
    std::vector<Key> before;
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

using namespace keys;

// The table's names of keys; Ctrl-A to Ctrl-Z are their bytes.
const std::map<std::string, Key> named = {
    {"Enter", enter}, {"Esc", escape}, {"Tab", tab}, {"Backspace", backspace},
    {"Left", left}, {"Right", right}, {"Ins", insert}, {"Del", del},
    {"Home", 0x147}, {"Up", 0x148}, {"Down", 0x150}, {"F1", f1}, {"F2", f2},
    {"F3", f3}, {"F4", f4}, {"F5", f5}, {"F6", f6}, {"F7", 0x141},
    {"Ctrl-Break", ctrl_break}, {"Ctrl-_", 0x1F},
};

// What stops the table from being read, with its line's number.
std::vector<std::string> table_errors;

void fail(std::size_t line, const std::string& why)
{
    table_errors.push_back("tests/data/line_editor_keys.txt:" + std::to_string(line) + ": " +
                           why);
}

bool key_named(const std::string& name, Key& k)
{
    if (named.count(name)) {
        k = named.at(name);
        return true;
    }
    if (name.size() == 6 && name.compare(0, 5, "Ctrl-") == 0 && name[5] >= 'A' &&
        name[5] <= 'Z') {
        k = static_cast<Key>(name[5] - '@');
        return true;
    }
    if (name.size() >= 3 && name.size() <= 5 && name[0] == 'x' &&
        name.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string::npos) {
        k = static_cast<Key>(std::strtoul(name.c_str() + 1, nullptr, 16));
        return true;
    }
    if (name == "lt") {
        k = '<';
        return true;
    }
    return false;
}

// Text between bars as keys: characters, and keys in angle brackets.
std::vector<Key> keys_of(const std::string& text, std::size_t line)
{
    std::vector<Key> all;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] != '<') {
            all.push_back(static_cast<unsigned char>(text[i]));
            continue;
        }
        const std::size_t close = text.find('>', i);
        if (close == std::string::npos) {
            fail(line, "a < without its >");
            return all;
        }
        std::string inside = text.substr(i + 1, close - i - 1);
        i = close;
        std::size_t times = 1;
        const std::size_t blank = inside.find(' ');
        if (blank != std::string::npos && blank > 0 &&
            inside.find_first_not_of("0123456789") == blank) {
            times = std::stoul(inside.substr(0, blank));
            inside = inside.substr(blank + 1);
        }
        std::vector<Key> one;
        Key k;
        if (key_named(inside, k))
            one.push_back(k);
        else if (times > 1 || blank != std::string::npos)
            for (const char c : inside)
                one.push_back(static_cast<unsigned char>(c));
        else
            fail(line, "no key <" + inside + ">");
        for (std::size_t n = 0; n < times; n++)
            all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

std::string bytes_of(const std::string& text, std::size_t line)
{
    std::string bytes;
    for (const Key k : keys_of(text, line)) {
        if (k > 0xFF)
            fail(line, "a key that types no byte, in rows or lines");
        bytes += static_cast<char>(k);
    }
    return bytes;
}

// The cases the unit test types (all but those "on" other tests alone).
std::vector<Case> read_table()
{
    const std::string text(reinterpret_cast<const char*>(line_editor_keys),
                           sizeof line_editor_keys);
    std::vector<Case> cases;
    bool unit = true;
    std::istringstream in(text);
    std::string line, field;
    for (std::size_t number = 1; std::getline(in, line); number++) {
        if (line.empty() || line[0] == '#' || line.find_first_not_of(' ') == std::string::npos)
            continue;
        std::string word;
        if (line[0] != ' ') {
            word = line.substr(0, line.find(' '));
            field = word;
        }
        const std::size_t from = line.find_first_not_of(' ', word.size());
        const std::string value = from == std::string::npos ? "" : line.substr(from);
        if (field == "case") {
            if (!unit)
                cases.pop_back();
            unit = true;
            cases.push_back({});
            cases.back().name = value;
            cases.back().before = keys_of("dir /w", number);
            continue;
        }
        if (cases.empty()) {
            fail(number, field + " before any case");
            continue;
        }
        Case& c = cases.back();
        const bool bars = value.size() >= 2 && value.front() == '|' && value.back() == '|';
        const std::string inside = bars ? value.substr(1, value.size() - 2) : "";
        if ((field == "keys" || field == "before" || field == "rows" || field == "lines") &&
            !bars)
            fail(number, field + "'s text goes between bars");
        else if (field == "keys")
            c.keys = keys_of(inside, number);
        else if (field == "before")
            c.before = keys_of(inside, number);
        else if (field == "rows")
            c.rows.push_back(bytes_of(inside, number));
        else if (field == "lines")
            c.handed.push_back(bytes_of(inside, number) + "\n");
        else if (field == "cursor")
            std::istringstream(value) >> c.row >> c.col;
        else if (field == "bells")
            c.bells = std::stoi(value);
        else if (field == "limit")
            c.limit = std::stoul(value);
        else if (field == "block")
            c.block = std::stoul(value);
        else if (field == "columns")
            c.columns = std::stoul(value);
        else if (field == "on")
            unit = (" " + value + " ").find(" unit ") != std::string::npos;
        else if (field != "ends")
            fail(number, "no field " + field);
    }
    if (!unit)
        cases.pop_back();
    return cases;
}

const std::vector<Case> cases = read_table();

TEST(LineEditorTable, IsRead)
{
    for (const std::string& error : table_errors)
        ADD_FAILURE() << error;
    EXPECT_FALSE(cases.empty());
}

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
    std::vector<Key> before = c.before;
    before.push_back(enter);
    ASSERT_EQ(read_lines(editor, before, c.block).size(), 1u);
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
                             for (const char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

} // namespace
