// The build's cut of the VGA's glyphs (vga_font.cpp, and the ninth column
// that ninth_column_repeats() adds) held to Px IBM VGA9's file, read by
// another path: all nine columns of every character as the file's outlines
// draw them (font_file_glyphs.py), four glyphs' rows as written out here,
// and the VGA's rule for the ninth column, C0h to DFh the eighth again and
// every other character blank there. A cut mirrored, shifted by a row or
// ruled over another range fails it.
#include <gtest/gtest.h>

#include <string>

#include "font_file_glyphs.h"
#include "vga_font.h"

namespace {

constexpr int ROWS = 16, COLUMNS = 9;

// The VGA's rule, written out: the line-drawing characters alone repeat
// the eighth column.
bool ninth_repeats(int c)
{
    return 0xC0 <= c && c <= 0xDF;
}

// A glyph's row as the build draws it: the cut's 8 columns, then the ninth.
unsigned build_row(int c, int y)
{
    const unsigned eight = vga_font[c][y];
    return eight << 1 | (ninth_column_repeats(static_cast<unsigned char>(c)) ? eight & 1 : 0);
}

std::string picture(unsigned (*row)(int, int), int c)
{
    std::string out;
    for (int y = 0; y < ROWS; ++y) {
        for (int x = COLUMNS - 1; x >= 0; --x)
            out += row(c, y) >> x & 1 ? '#' : '.';
        out += '\n';
    }
    return out;
}

unsigned file_row(int c, int y)
{
    return font_file_glyphs[c][y];
}

TEST(VgaFont, FourGlyphsAsWrittenOut)
{
    struct Case {
        int character;
        const char* rows;
    };
    const Case cases[] = {
        {'A',
         ".........\n"
         ".........\n"
         "...#.....\n"
         "..###....\n"
         ".##.##...\n"
         "##...##..\n"
         "##...##..\n"
         "#######..\n"
         "##...##..\n"
         "##...##..\n"
         "##...##..\n"
         "##...##..\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"},
        {'m',
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         "###..##..\n"
         "########.\n"
         "##.##.##.\n"
         "##.##.##.\n"
         "##.##.##.\n"
         "##.##.##.\n"
         "##.##.##.\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"},
        {0xC4,
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         "#########\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"
         ".........\n"},
        {0xDB,
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"
         "#########\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << std::hex << c.character << "h");
        EXPECT_EQ(picture(file_row, c.character), c.rows) << "the font file's outlines";
        EXPECT_EQ(picture(build_row, c.character), c.rows) << "the build's cut";
    }
}

TEST(VgaFont, EveryGlyphAsTheFileDrawsIt)
{
    int differing = 0;
    for (int c = 0; c < 256 && differing < 3; ++c) {
        if (picture(build_row, c) != picture(file_row, c)) {
            ++differing;
            ADD_FAILURE() << "character " << std::hex << c << "h: the build draws\n"
                          << picture(build_row, c) << "where the font file has\n"
                          << picture(file_row, c);
        }
    }
}

TEST(VgaFont, NinthColumnByTheVgasRule)
{
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(ninth_column_repeats(static_cast<unsigned char>(c)), ninth_repeats(c))
            << "ninth_column_repeats(" << std::hex << c << "h)";
        for (int y = 0; y < ROWS; ++y) {
            const unsigned row = font_file_glyphs[c][y];
            const unsigned ninth = ninth_repeats(c) ? row >> 1 & 1 : 0;
            ASSERT_EQ(row & 1, ninth) << "character " << std::hex << c << "h, row " << std::dec
                                      << y << ": the font file's ninth column";
        }
    }
}

} // namespace
