// The UEFI program's drawing, on a picture of the display's pixels that Blt
// is played on, a fake GOP: at each size of display, the cells 4:3 of the
// height (or of the width, on a narrower display, and no larger than the
// largest cells past 8K), all one size and centred, black around; each
// cell's pixels the VGA's glyph of its character stretched over the cell,
// each pixel the share of its area the glyph lights (its ninth column as
// the VGA makes it), mixed between the VGA's colours, so that strokes of
// one width weigh the same wherever they stand; the cursor in its cell
// alone; a scroll drawn from the cells, never read back; nothing drawn but
// the cells that changed, and the Blt figures of a key, a scroll and a
// clear at 3840 by 2160 printed; and a mode changed under the program, or
// a Blt that failed, drawn again whole, once.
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

// The display, as Blt draws it: a fake GOP whose mode the tests change,
// and whose Blt fails while told to, drawing nothing then.
size_t width, height, mode_number;
std::vector<Pixel> display;
// Blt calls still to fail; all of them while failing_always; the calls
// made, failed or not.
size_t failures;
bool failing_always;
size_t calls;
// What the draws since draw() began did: Blt calls of each kind, and the
// pixels written.
size_t written, fills, copies;

bool same(Pixel a, Pixel b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Pixel& at(size_t x, size_t y)
{
    return display[y * width + x];
}

bool inside(size_t x, size_t y, size_t w, size_t h)
{
    EXPECT_LE(x + w, width) << "drawn past the right edge";
    EXPECT_LE(y + h, height) << "drawn past the bottom";
    return x + w <= width && y + h <= height;
}

bool fails()
{
    calls++;
    if (failing_always)
        return true;
    if (failures == 0)
        return false;
    failures--;
    return true;
}

bool fill(Pixel colour, size_t x, size_t y, size_t w, size_t h)
{
    if (fails() || !inside(x, y, w, h))
        return false;
    for (size_t dy = 0; dy < h; dy++)
        for (size_t dx = 0; dx < w; dx++)
            at(x + dx, y + dy) = colour;
    written += w * h;
    fills++;
    return true;
}

bool copy(const Pixel* pixels, size_t x, size_t y, size_t w, size_t h)
{
    if (fails() || !inside(x, y, w, h))
        return false;
    for (size_t dy = 0; dy < h; dy++)
        for (size_t dx = 0; dx < w; dx++)
            at(x + dx, y + dy) = pixels[dy * w + dx];
    written += w * h;
    copies++;
    return true;
}

CellPicture::Mode mode()
{
    return {width, height, mode_number};
}

// The mode changed: the display's memory as the firmware leaves it.
void set_mode(size_t w, size_t h, size_t number)
{
    width = w;
    height = h;
    mode_number = number;
    display.assign(w * h, Pixel{1, 2, 3, 0});
}

const CellPicture::Video video{fill, copy, mode};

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

// The picture the screen must make: each pixel of a cell takes the share
// of its area that the glyph's lit pixels cover, the cell's 9 by 16 glyph
// stretched over it, in 144ths, and that share of the way from the
// background to the foreground, each channel rounded; black outside the
// cells.
unsigned overlap(size_t from, size_t to, size_t begin, size_t end)
{
    const size_t low = from > begin ? from : begin, high = to < end ? to : end;
    return high > low ? static_cast<unsigned>(high - low) : 0;
}

std::uint8_t mixed(std::uint8_t back, std::uint8_t fore, unsigned share)
{
    return static_cast<std::uint8_t>((back * (144 - share) + fore * share + 72) / 144);
}

Pixel mixed(Pixel back, Pixel fore, unsigned share)
{
    return {mixed(back.blue, fore.blue, share), mixed(back.green, fore.green, share),
            mixed(back.red, fore.red, share), 0};
}

std::vector<Pixel> expected(bool cursor)
{
    const size_t w = picture.cell_width(), h = picture.cell_height();
    std::vector<Pixel> out(width * height, CellPicture::palette[0]);
    for (size_t r = 0; r < 25; r++)
        for (size_t c = 0; c < 80; c++) {
            const Cell cell = screen.cell(r, c);
            const bool here = cursor && r == screen.row() && c == screen.shown_column();
            auto lit = [&](size_t g, size_t column) {
                const unsigned row = vga_font[cell.character][g];
                return (here && (g == 13 || g == 14))
                       || (column < 8 ? (row >> (7 - column) & 1)
                                      : ninth_column_repeats(cell.character) && (row & 1));
            };
            for (size_t y = 0; y < h; y++)
                for (size_t x = 0; x < w; x++) {
                    // The pixel spans [9x, 9x + 9) of a row whose glyph
                    // columns are w wide, and [16y, 16y + 16) of a height
                    // whose glyph rows are h high.
                    unsigned share = 0;
                    for (size_t g = 16 * y / h; g < 16 && g * h < 16 * y + 16; g++)
                        for (size_t column = 9 * x / w; column < 9 && column * w < 9 * x + 9;
                             column++)
                            if (lit(g, column))
                                share += overlap(16 * y, 16 * y + 16, g * h, g * h + h)
                                         * overlap(9 * x, 9 * x + 9, column * w, column * w + w);
                    out[(picture.top() + r * h + y) * width + picture.left() + c * w + x] =
                        mixed(CellPicture::palette[cell.colours >> 4 & 7],
                              CellPicture::palette[cell.colours & 15], share);
                }
        }
    return out;
}

// Where the display differs from the picture expected, said as a cell.
std::string first_difference(bool cursor)
{
    if (picture.left() + 80 * picture.cell_width() > width
        || picture.top() + 25 * picture.cell_height() > height)
        return "the cells laid out past the display's " + std::to_string(width) + " by "
               + std::to_string(height);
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
    // Not black, so that whatever is left undrawn shows.
    set_mode(w, h, 0);
    failures = 0;
    failing_always = false;
    screen.start(25, 80, colours);
    ASSERT_TRUE(picture.fit(video));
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
    written = fills = copies = 0;
    // As the program draws: a mode changed meanwhile is found first.
    picture.check(video, screen);
    screen.draw(drawn);
    picture.cursor(video, screen, cursor);
    picture.check(video, screen);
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

// The ink of a cell, in 144ths of a pixel, from its pixels in white on
// black.
unsigned share_of(Pixel p)
{
    static const std::vector<unsigned> shares = [] {
        std::vector<unsigned> by_red(256, 1000);
        for (unsigned k = 0; k <= 144; k++)
            by_red[mixed(0, 255, k)] = k;
        return by_red;
    }();
    return shares[p.red];
}

// Every glyph's lit pixels weigh the same wherever they stand: summed over
// the cell, and over the pixel columns of each of its strokes (a run of
// font columns with ink, no other such run reaching those pixels), and
// likewise its rows, the shares are the lit font pixels times the cell's
// width and height. Nearest-pixel scaling makes some font columns two
// pixels wide and the next one.
TEST_P(Sizes, StrokesOfOneWidthWeighTheSame)
{
    const Size& size = GetParam();
    start(size.width, size.height, 0x0F);
    every_byte();
    draw(false);
    const size_t w = picture.cell_width(), h = picture.cell_height();
    for (unsigned byte = 0; byte < 256; byte++) {
        const size_t x0 = picture.left() + byte % 80 * w, y0 = picture.top() + byte / 80 * h;
        // The font's lit pixels by column (the ninth too) and by row; the
        // picture's shares by pixel column and by pixel row.
        std::vector<size_t> font_columns(9), font_rows(16), columns(w), rows(h);
        for (size_t g = 0; g < 16; g++)
            for (size_t c = 0; c < 9; c++) {
                const unsigned bits = vga_font[byte][g];
                const bool lit = c < 8 ? bits >> (7 - c) & 1
                                       : ninth_column_repeats(static_cast<unsigned char>(byte))
                                             && (bits & 1);
                font_columns[c] += lit;
                font_rows[g] += lit;
            }
        for (size_t y = 0; y < h; y++)
            for (size_t x = 0; x < w; x++) {
                const unsigned k = share_of(at(x0 + x, y0 + y));
                ASSERT_LE(k, 144u) << size.name << ", byte " << byte << ": not white on black";
                columns[x] += k;
                rows[y] += k;
            }
        // Each run of font lines with ink, stretched over its pixels
        // (cells of `across` pixels for `font` lines), alone there.
        auto strokes = [&](const std::vector<size_t>& font, const std::vector<size_t>& ink,
                           const char* what) {
            const size_t lines = font.size(), across = ink.size();
            for (size_t first = 0; first < lines; first++) {
                if (font[first] == 0 || (first > 0 && font[first - 1] != 0))
                    continue;
                size_t end = first;
                size_t lit = 0;
                while (end < lines && font[end] != 0)
                    lit += font[end++];
                const size_t from = first * across / lines, to = (end * across + lines - 1) / lines;
                bool alone = true;
                for (size_t l = 0; l < lines; l++)
                    if ((l < first || l >= end) && font[l] != 0 && l * across < to * lines
                        && (l + 1) * across > from * lines)
                        alone = false;
                if (!alone)
                    continue;
                size_t sum = 0;
                for (size_t p = from; p < to; p++)
                    sum += ink[p];
                EXPECT_EQ(sum, lit * w * h) << size.name << ", byte " << byte << ": the stroke of "
                                            << what << " " << first << " to " << end - 1;
            }
            size_t sum = 0, lit = 0;
            for (size_t p = 0; p < across; p++)
                sum += ink[p];
            for (size_t l = 0; l < lines; l++)
                lit += font[l];
            EXPECT_EQ(sum, lit * w * h) << size.name << ", byte " << byte << ": the whole cell";
        };
        strokes(font_columns, columns, "font columns");
        strokes(font_rows, rows, "font rows");
        if (HasFailure())
            return;
    }
}

TEST(Display, TooNarrowForACellAPixelIsNotDrawnOn)
{
    CellPicture small;
    EXPECT_FALSE(small.fit(79, 600));
    EXPECT_FALSE(small.fit(800, 24));
}

// Past the largest cells, on 8K and more, they stay 4:3 and centred.
TEST(Display, PastTheLargestCellsTheyStay4By3)
{
    const Size large[] = {
        {"uhd_7680x4320", 7680, 4320, 72, 172, 960, 10},
        {"uhd_15360x8640", 15360, 8640, 80, 192, 4480, 1920},
        {"tall_8000x6000", 8000, 6000, 80, 192, 800, 600},
    };
    for (const Size& size : large) {
        CellPicture big;
        ASSERT_TRUE(big.fit(size.width, size.height)) << size.name;
        EXPECT_EQ(big.cell_width(), size.cell_width) << size.name;
        EXPECT_EQ(big.cell_height(), size.cell_height) << size.name;
        EXPECT_EQ(big.left(), size.left) << size.name;
        EXPECT_EQ(big.top(), size.top) << size.name;
    }
}

// A fake GOP whose mode changes under the program, and whose Blt fails:
// each time, the screen is fitted to the mode as it is and drawn again
// whole from its cells, once; a Blt that keeps failing is not retried
// until the mode changes.
TEST(Display, AChangedModeOrAFailedBltIsFittedAndDrawnAgainOnce)
{
    start(1280, 800);
    every_byte();
    screen.newline();
    draw();
    EXPECT_EQ(first_difference(true), "");

    set_mode(1920, 1080, 1);
    screen.put('a');
    draw();
    EXPECT_EQ(picture.cell_width(), 18u);
    EXPECT_EQ(first_difference(true), "") << "after the mode changed";
    // The same size in another mode, which the firmware cleared.
    set_mode(1920, 1080, 2);
    draw(false);
    EXPECT_EQ(first_difference(false), "") << "in another mode of the same size";

    // One Blt fails: the key's echo is lost, and the whole drawn again.
    failures = 1;
    screen.put('b');
    draw();
    EXPECT_EQ(first_difference(true), "") << "after a failed Blt";
    EXPECT_GE(written, 80 * 25 * picture.cell_width() * picture.cell_height() / 4);

    // Every Blt fails: one try at drawing the whole, then no more than the
    // keys' echoes; then a Blt works, and the whole is drawn again.
    failing_always = true;
    for (int key = 0; key < 3; key++) {
        calls = 0;
        screen.put('c');
        draw();
        if (key == 0)
            EXPECT_GT(calls, 25u) << "no try at drawing the whole";
        else
            EXPECT_LE(calls, 3u) << "tried again at key " << key << ", the mode unchanged";
    }
    failing_always = false;
    screen.put('d');
    draw();
    EXPECT_EQ(first_difference(true), "") << "once a Blt works again";
    set_mode(1280, 800, 0);
    draw();
    EXPECT_EQ(first_difference(true), "") << "back in the first mode";

    // A mode too small for cells: nothing drawn, until one that has room.
    set_mode(40, 30, 3);
    screen.put('e');
    draw();
    EXPECT_EQ(written, 0u);
    set_mode(800, 600, 4);
    draw();
    EXPECT_EQ(first_difference(true), "") << "after a mode too small";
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

TEST(Display, AScrollIsDrawnFromTheCellsAndLeavesNoCursorBehind)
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
    EXPECT_EQ(first_difference(true), "");
    // The last cell of the last row, written: no scroll, the row alone and
    // the cursor's cell drawn.
    for (size_t i = 0; i < 80; i++)
        screen.put('z');
    draw();
    EXPECT_LE(written, 82 * picture.cell_width() * picture.cell_height());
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

// At 3840 by 2160, what a key's echo, a scroll and a clear cost in Blt
// calls and pixels written, on a screen of full rows and on one of short
// lines, printed; the display has no call that reads it back.
TEST(Display, At4kTheBltFiguresOfAKeyAScrollAndAClear)
{
    const struct {
        const char* name;
        void (*fill)();
    } screens[] = {
        {"full rows", [] {
             for (size_t n = 0; n < 24 * 80; n++)
                 screen.put(static_cast<unsigned char>(n));
         }},
        {"short lines", [] {
             for (int line = 0; line < 24; line++) {
                 const std::string text = "line " + std::to_string(line);
                 screen.write(text.data(), text.size(), [] {});
                 screen.newline();
             }
         }},
    };
    for (const auto& s : screens) {
        start(3840, 2160);
        s.fill();
        if (screen.row() < 24)
            screen.newline();
        screen.write("C:\\>", 4, [] {});
        draw();
        ASSERT_EQ(first_difference(true), "") << s.name;
        const struct {
            const char* what;
            void (*act)();
        } acts[] = {
            {"a key", [] { screen.put('d'); }},
            {"a scroll", [] { screen.newline(); }},
            {"a clear", [] { screen.clear(0x07); }},
        };
        for (const auto& a : acts) {
            a.act();
            draw();
            EXPECT_EQ(first_difference(true), "") << s.name << ", " << a.what;
            std::printf("%-11s %-8s fills %3zu copies %3zu, pixels written %9zu (%4.1f MB)\n",
                        s.name, a.what, fills, copies, written, written * 4 / 1e6);
        }
    }
}

} // namespace
