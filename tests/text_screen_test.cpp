// The PC's text screen: what the cells, their colours, the cursor and the
// drawing become after text, newlines, erasing and clears, at the sizes a
// PC's text modes have; every cell keeps the colours the screen was found
// in. The drawing is logged as the platforms' displays are called, and
// replayed on a picture of the screen that must end up as its cells.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "text_screen.h"

namespace {

TextScreen screen;

// What draw() asked for, and the picture it makes.
std::string log;
std::vector<std::string> picture;

void scroll(std::size_t rows)
{
    log += "scroll " + std::to_string(rows) + ";";
    picture.erase(picture.begin(), picture.begin() + static_cast<long>(rows));
    picture.resize(screen.rows(), std::string(screen.columns(), '?'));
}

void cells(std::size_t row, std::size_t column, std::size_t count)
{
    log += std::to_string(row) + ":" + std::to_string(column) + "+" + std::to_string(count) + ";";
    for (std::size_t c = column; c < column + count; c++)
        picture[row][c] = static_cast<char>(screen.cell(row, c).character);
}

const TextScreen::Display display{scroll, cells};

std::string x(std::size_t n)
{
    return std::string(n, 'x');
}

// Each character of script is put, except '\n' (a newline), '\b' (one cell
// erased), '\f' (a clear in the screen's colours, as the platforms clear)
// and '|' (a draw).
void run(const std::string& script)
{
    for (char c : script) {
        if (c == '\b')
            screen.erase(1);
        else if (c == '\f')
            screen.clear(screen.colours());
        else if (c == '|')
            screen.draw(display);
        else
            screen.write(&c, 1, [] {});
    }
}

struct Case {
    const char* name;
    std::size_t rows;
    std::size_t columns;
    std::string script;
    // Rows that are not blank, by number, trailing blanks trimmed.
    std::vector<std::pair<std::size_t, std::string>> shown;
    std::size_t row;
    std::size_t column;
    // What the last draw, after the script, asked of the display.
    std::string drawn;
    // The colours the screen starts in, which every cell must keep.
    unsigned char colours = 0x07;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const Case cases[] = {
    {"text, and a newline", 25, 80, "ab\ncd", {{0, "ab"}, {1, "cd"}}, 1, 2, "0:0+2;1:0+2;"},
    {"the 80th character leaves the cursor waiting at the row's end", 25, 80, x(80),
     {{0, x(80)}}, 0, 80, "0:0+80;"},
    {"the 81st goes on at the next row", 25, 80, x(81), {{0, x(80)}, {1, "x"}}, 1, 1,
     "0:0+80;1:0+1;"},
    {"a newline from a row's end takes one row, not two", 25, 80, x(80) + "\ny",
     {{0, x(80)}, {1, "y"}}, 1, 1, "0:0+80;1:0+1;"},
    {"the last cell of the last row does not scroll", 25, 80, std::string(24, '\n') + x(80),
     {{24, x(80)}}, 24, 80, "24:0+80;"},
    {"the next character after it does, once", 25, 80, std::string(24, '\n') + x(80) + "|y",
     {{23, x(80)}, {24, "y"}}, 24, 1, "scroll 1;24:0+80;"},
    {"scrolls between draws are one move", 25, 80, "a|" + std::string(27, '\n') + "b",
     {{24, "b"}}, 24, 1, "scroll 3;22:0+80;23:0+80;24:0+80;"},
    {"a whole screen scrolled is drawn afresh", 25, 80, "a|" + std::string(49, '\n'), {}, 24,
     0, "0:0+80;1:0+80;2:0+80;3:0+80;4:0+80;5:0+80;6:0+80;7:0+80;8:0+80;9:0+80;10:0+80;"
        "11:0+80;12:0+80;13:0+80;14:0+80;15:0+80;16:0+80;17:0+80;18:0+80;19:0+80;20:0+80;"
        "21:0+80;22:0+80;23:0+80;24:0+80;"},
    {"erasing back over a row's end, then typing", 25, 80, x(84) + "\b\b\b\b\b\bab",
     {{0, x(78) + "ab"}}, 0, 80, "0:0+80;1:0+4;"},
    {"erasing the waiting cell", 25, 80, x(80) + "\by", {{0, x(79) + "y"}}, 0, 80, "0:0+80;"},
    {"erasing stops at the top-left cell", 25, 80, "ab\b\b\b\bc", {{0, "c"}}, 0, 1, "0:0+2;"},
    {"only what changed is drawn", 25, 80, "abcdef|\b\bz", {{0, "abcdz"}}, 0, 5, "0:4+2;"},
    {"a clear draws every cell", 3, 80, "ab|\fc", {{0, "c"}}, 0, 1, "0:0+80;1:0+80;2:0+80;"},
    {"40 columns", 25, 40, x(41), {{0, x(40)}, {1, "x"}}, 1, 1, "0:0+40;1:0+1;"},
    {"50 rows", 50, 80, std::string(49, '\n') + x(80) + "y", {{48, x(80)}, {49, "y"}}, 49, 1,
     "scroll 1;48:0+80;49:0+80;"},
    {"in the colours found: a clear, a row scrolled in, cells erased back over a row's end",
     3, 80, "ab|\f\n\n" + x(84) + "\b\b\b\b\b\b", {{1, x(78)}}, 1, 78,
     "scroll 1;0:0+80;1:0+80;2:0+80;", 0x1E},
};

class TextScreenTest : public testing::TestWithParam<Case> {};

TEST_P(TextScreenTest, CellsCursorAndDrawing)
{
    const Case& c = GetParam();
    screen.start(c.rows, c.columns, c.colours);
    picture.assign(c.rows, std::string(c.columns, ' '));
    run(c.script);
    log.clear();
    screen.draw(display);
    EXPECT_EQ(log, c.drawn) << "the drawing";

    std::vector<std::pair<std::size_t, std::string>> shown;
    std::string other_colours;
    for (std::size_t r = 0; r < screen.rows(); r++) {
        std::string text;
        for (std::size_t col = 0; col < screen.columns(); col++) {
            const Cell cell = screen.cell(r, col);
            text += static_cast<char>(cell.character);
            if (cell.colours != c.colours && other_colours.empty())
                other_colours = "colours " + std::to_string(cell.colours) + " at row "
                                + std::to_string(r) + ", column " + std::to_string(col);
        }
        EXPECT_EQ(picture[r], text) << "row " << r << " as drawn";
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty())
            shown.emplace_back(r, text);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(other_colours, "") << "the first cell not in the colours the screen started in";
    EXPECT_EQ(screen.row(), c.row) << "the cursor's row";
    EXPECT_EQ(screen.column(), c.column) << "the cursor's column";
}

INSTANTIATE_TEST_SUITE_P(Writes, TextScreenTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(TextScreen, ColoursOfAClear)
{
    screen.start(25, 80, 0x07);
    screen.put('a');
    screen.clear(0x1E);
    screen.put('b');
    EXPECT_EQ(screen.cell(0, 0).colours, 0x1E);
    EXPECT_EQ(screen.cell(24, 79).colours, 0x1E);
    EXPECT_EQ(screen.cell(24, 79).character, ' ');
}

TEST(TextScreen, ShownCursorStaysOnTheRowsLastCell)
{
    screen.start(25, 80, 0x07);
    run(x(80));
    EXPECT_EQ(screen.column(), 80u);
    EXPECT_EQ(screen.shown_column(), 79u);
}

} // namespace
