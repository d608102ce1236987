// The UEFI program's drawing, on a picture of the display's pixels that Blt
// is played on: at each size of display, the cells 4:3 of the height (or of
// the width, on a narrower display), all one size and centred, black
// around; each cell's pixels the VGA's glyph of its character scaled by
// nearest pixel, its ninth column as the VGA makes it, in the VGA's
// colours; the cursor in its cell alone; a scroll one move; and nothing
// drawn but the cells that changed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cell_picture.h"
#include "text_screen.h"
#include "vga_font.h"

namespace {

using std::size_t;

// The display, as Blt draws it; and how many pixels each draw wrote.
size_t width, height;
std::vector<Pixel> display;
size_t written, moves;

bool same(Pixel a, Pixel b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Pixel& at(size_t x, size_t y)
{
    return display[y * width + x];
}

void inside(size_t x, size_t y, size_t w, size_t h)
{
    ASSERT_LE(x + w, width) << "drawn past the right edge";
    ASSERT_LE(y + h, height) << "drawn past the bottom";
}

void fill(Pixel colour, size_t x, size_t y, size_t w, size_t h)
{
    inside(x, y, w, h);
    for (size_t dy = 0; dy < h; dy++)
        for (size_t dx = 0; dx < w; dx++)
            at(x + dx, y + dy) = colour;
    written += w * h;
}

void copy(const Pixel* pixels, size_t x, size_t y, size_t w, size_t h)
{
    inside(x, y, w, h);
    for (size_t dy = 0; dy < h; dy++)
        for (size_t dx = 0; dx < w; dx++)
            at(x + dx, y + dy) = pixels[dy * w + dx];
    written += w * h;
}

void move(size_t from_x, size_t from_y, size_t x, size_t y, size_t w, size_t h)
{
    inside(from_x, from_y, w, h);
    inside(x, y, w, h);
    // Upwards only, as a scroll moves: row by row from the top is safe.
    ASSERT_LE(y, from_y);
    for (size_t dy = 0; dy < h; dy++)
        for (size_t dx = 0; dx < w; dx++)
            at(x + dx, y + dy) = at(from_x + dx, from_y + dy);
    moves++;
}

const CellPicture::Video video{fill, copy, move};

TextScreen screen;
CellPicture picture;

void scroll(size_t rows)
{
    picture.scroll(video, screen, rows);
}

void cells(size_t row, size_t column, size_t count)
{
    picture.cells(video, screen, row, column, count);
}

const TextScreen::Display drawn{scroll, cells};

// The picture the screen must make: each pixel of a cell the glyph's pixel
// its top-left corner falls in, black outside the cells.
std::vector<Pixel> expected(bool cursor)
{
    const size_t w = picture.cell_width(), h = picture.cell_height();
    std::vector<Pixel> out(width * height, CellPicture::palette[0]);
    for (size_t r = 0; r < 25; r++)
        for (size_t c = 0; c < 80; c++) {
            const Cell cell = screen.cell(r, c);
            const bool here = cursor && r == screen.row() && c == screen.shown_column();
            for (size_t y = 0; y < h; y++) {
                const size_t g = y * 16 / h;
                for (size_t x = 0; x < w; x++) {
                    const size_t column = x * 9 / w;
                    const unsigned row = vga_font[cell.character][g];
                    bool lit = column < 8 ? (row >> (7 - column) & 1)
                                          : ninth_column_repeats(cell.character) && (row & 1);
                    lit = lit || (here && (g == 13 || g == 14));
                    out[(picture.top() + r * h + y) * width + picture.left() + c * w + x] =
                        CellPicture::palette[lit ? cell.colours & 15 : cell.colours >> 4 & 7];
                }
            }
        }
    return out;
}

// Where the display differs from the picture expected, said as a cell.
std::string first_difference(bool cursor)
{
    const std::vector<Pixel> want = expected(cursor);
    for (size_t i = 0; i < want.size(); i++)
        if (!same(display[i], want[i])) {
            const size_t x = i % width, y = i / width;
            if (x < picture.left() || y < picture.top()
                || x >= picture.left() + 80 * picture.cell_width()
                || y >= picture.top() + 25 * picture.cell_height())
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y)
                       + "), outside the cells";
            const size_t r = (y - picture.top()) / picture.cell_height();
            const size_t c = (x - picture.left()) / picture.cell_width();
            return "row " + std::to_string(r) + ", column " + std::to_string(c) + " (character "
                   + std::to_string(screen.cell(r, c).character) + "), pixel ("
                   + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return "";
}

void start(size_t w, size_t h, unsigned char colours = 0x07)
{
    width = w;
    height = h;
    // Not black, so that whatever is left undrawn shows.
    display.assign(w * h, Pixel{1, 2, 3, 0});
    screen.start(25, 80, colours);
    ASSERT_TRUE(picture.fit(w, h));
    picture.clear(video, colours);
}

// Each cell a byte, 0 to 255 and round again, to the last cell.
void every_byte()
{
    for (size_t n = 0; n < 25 * 80; n++)
        screen.put(static_cast<unsigned char>(n));
}

void draw(bool cursor = true)
{
    written = moves = 0;
    screen.draw(drawn);
    picture.cursor(video, screen, cursor);
}

struct Size {
    const char* name;
    size_t width, height;
    // The cells as they must be: each cell's size, and where they start.
    size_t cell_width, cell_height, left, top;
};

void PrintTo(const Size& size, std::ostream* out)
{
    *out << size.name;
}

class Sizes : public testing::TestWithParam<Size> {};

// Each cell the height's 25th, and the 80th of 4:3 of the height; on a
// display narrower than that, the 80th of its width and the 25th of 3:4 of
// the width.
const Size sizes[] = {
    {"vga_640x480", 640, 480, 8, 19, 0, 2},
    {"svga_800x600", 800, 600, 10, 24, 0, 0},
    {"xga_1024x768", 1024, 768, 12, 30, 32, 9},
    {"wxga_1280x800", 1280, 800, 13, 32, 120, 0},
    {"hd_1366x768", 1366, 768, 12, 30, 203, 9},
    {"full_hd_1920x1080", 1920, 1080, 18, 43, 240, 2},
    {"wqxga_2560x1600", 2560, 1600, 26, 64, 240, 0},
    {"uhd_3840x2160", 3840, 2160, 36, 86, 480, 5},
    {"sxga_1280x1024_narrower_than_4_3", 1280, 1024, 16, 38, 0, 37},
    {"tiny_80x60_one_pixel_cells", 80, 60, 1, 2, 0, 5},
};

INSTANTIATE_TEST_SUITE_P(Displays, Sizes, testing::ValuesIn(sizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Sizes, EveryCellIsItsGlyphScaledAlikeCentredInBlack)
{
    const Size& size = GetParam();
    start(size.width, size.height);
    EXPECT_EQ(picture.cell_width(), size.cell_width);
    EXPECT_EQ(picture.cell_height(), size.cell_height);
    EXPECT_EQ(picture.left(), size.left);
    EXPECT_EQ(picture.top(), size.top);
    every_byte();
    draw();
    EXPECT_EQ(first_difference(true), "");
}

TEST(Display, TooNarrowForACellAPixelIsNotDrawnOn)
{
    CellPicture small;
    EXPECT_FALSE(small.fit(79, 600));
    EXPECT_FALSE(small.fit(800, 24));
}

// Each of the 16 colours as a foreground, and each of the 8 backgrounds
// twice; the blink bit draws no brighter background.
TEST(Display, TheVgaColours)
{
    const char* vga[16] = {"000000", "0000AA", "00AA00", "00AAAA", "AA0000", "AA00AA",
                           "AA5500", "AAAAAA", "555555", "5555FF", "55FF55", "55FFFF",
                           "FF5555", "FF55FF", "FFFF55", "FFFFFF"};
    for (unsigned i = 0; i < 16; i++) {
        const auto colours = static_cast<unsigned char>(((i + 3) % 8) << 4 | i);
        start(640, 480, colours);
        every_byte();
        draw();
        EXPECT_EQ(first_difference(true), "") << "colours " << unsigned(colours);
        // The full block's first cell, byte DBh: its pixels are the colour.
        const Pixel p = at(picture.left() + 0xDB % 80 * picture.cell_width(),
                           picture.top() + 0xDB / 80 * picture.cell_height());
        char rgb[7];
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", p.red, p.green, p.blue);
        EXPECT_STREQ(rgb, vga[i]) << "colour " << i;
    }
    start(640, 480, 0x8F);
    every_byte();
    draw();
    EXPECT_EQ(first_difference(true), "");
}

TEST(Display, TheCursorIsInItsCellAloneAndBlinksThere)
{
    start(1280, 800);
    const char text[] = "C:\\>dir";
    screen.write(text, sizeof text - 1, [] {});
    draw();
    EXPECT_EQ(first_difference(true), "");
    // Hidden, and shown again; then moved on by a key's echo.
    draw(false);
    EXPECT_EQ(first_difference(false), "");
    EXPECT_EQ(written, picture.cell_width() * picture.cell_height());
    draw(true);
    EXPECT_EQ(first_difference(true), "");
    screen.put('x');
    draw();
    EXPECT_EQ(first_difference(true), "");
    // Waiting at a row's end, it stays in the row's last cell.
    for (size_t i = screen.column(); i < 80; i++)
        screen.put('y');
    draw();
    EXPECT_EQ(screen.column(), 80u);
    EXPECT_EQ(first_difference(true), "");
}

TEST(Display, AScrollIsOneMoveAndLeavesNoCursorBehind)
{
    start(1920, 1080);
    for (int line = 0; line < 24; line++) {
        const std::string text = "line " + std::to_string(line) + "\n";
        screen.write(text.data(), text.size(), [] {});
    }
    screen.write("prompt", 6, [] {});
    draw();
    EXPECT_EQ(first_difference(true), "");
    // Two rows up at once, the cursor's cell among those moved.
    screen.write("\nthe last\n", 10, [] {});
    draw();
    EXPECT_EQ(moves, 1u);
    EXPECT_EQ(first_difference(true), "");
    // The last cell of the last row, written: no scroll.
    for (size_t i = 0; i < 80; i++)
        screen.put('z');
    draw();
    EXPECT_EQ(moves, 0u);
    EXPECT_EQ(first_difference(true), "");
}

TEST(Display, OnlyTheCellsThatChangedAreDrawn)
{
    start(1920, 1080);
    every_byte();
    screen.newline();
    draw();
    const size_t cell = picture.cell_width() * picture.cell_height();
    // A key's echo: its cell, and the cursor's old cell and new one.
    screen.put('a');
    draw();
    EXPECT_LE(written, 3 * cell);
    EXPECT_EQ(first_difference(true), "");
    // Erased again across nothing else.
    screen.erase(1);
    draw();
    EXPECT_LE(written, 3 * cell);
    EXPECT_EQ(first_difference(true), "");
}

} // namespace
