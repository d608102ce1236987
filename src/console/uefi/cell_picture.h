// For UEFI: the PC's text screen as a VGA shows it, drawn in pixels through
// the firmware's Blt. 80 by 25 cells of the VGA's 9 by 16 glyphs, in its 16
// colours, with its underscore cursor, scaled to fill the display's height
// at the old monitor's 4:3 shape and centred, black on either side. Every
// cell is the same whole number of pixels, so that each character looks the
// same wherever it stands. The glyph is scaled as a monitor's scaler shows
// a 720 by 400 text mode: each pixel takes the share of its area that the
// glyph lights, between the cell's two colours, so that every stroke of
// the font is as heavy as the next; where the scale is whole, that is the
// glyph's pixels sharp. Nothing is ever read back from the display: its
// memory is often slow to read on real graphics cards. Nothing here calls
// the firmware: the tests draw on a picture of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_screen.h"

// A pixel as the firmware's Blt takes it.
struct Pixel {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t reserved;
};

class CellPicture {
public:
    static constexpr std::size_t columns = 80;
    static constexpr std::size_t rows = 25;
    // Scaled no further, on a display of more than 4,800 rows: the cells
    // stay 4:3 and centred in the black.
    static constexpr std::size_t max_cell_height = 192;
    static constexpr std::size_t max_cell_width = max_cell_height * rows * 4 / 3 / columns;
    // The pixels of one Blt: a row of cells at 1920 by 1080, a quarter of
    // one at 3840 by 2160.
    static constexpr std::size_t buffer_pixels = 65536;
    // A pixel's coverage, in 144ths: the 9 by 16 parts a pixel's area is
    // cut into against the glyph's columns and rows.
    static constexpr unsigned full = 9 * 16;
    // The rows of the glyph that the cursor covers, the VGA's default in
    // a 16-row cell (CRTC cursor start 13, end 14): the last row stays
    // clear of it.
    static constexpr unsigned cursor_first_row = 13;
    static constexpr unsigned cursor_last_row = 14;

    // The display's mode: its size, and the firmware's number for it.
    struct Mode {
        std::size_t width;
        std::size_t height;
        std::size_t number;
    };

    // The display's Blt, one call for each operation; each false if the
    // firmware said it failed.
    struct Video {
        // Every pixel of the rectangle in colour.
        bool (*fill)(Pixel colour, std::size_t x, std::size_t y, std::size_t width,
                     std::size_t height);
        // width by height pixels, row after row, into the rectangle.
        bool (*copy)(const Pixel* pixels, std::size_t x, std::size_t y, std::size_t width,
                     std::size_t height);
        // The mode the display is in now.
        Mode (*mode)();
    };

    // The VGA's text colours, by attribute nibble.
    static constexpr Pixel palette[16] = {
        {0x00, 0x00, 0x00, 0}, {0xAA, 0x00, 0x00, 0}, {0x00, 0xAA, 0x00, 0},
        {0xAA, 0xAA, 0x00, 0}, {0x00, 0x00, 0xAA, 0}, {0xAA, 0x00, 0xAA, 0},
        {0x00, 0x55, 0xAA, 0}, {0xAA, 0xAA, 0xAA, 0}, {0x55, 0x55, 0x55, 0},
        {0xFF, 0x55, 0x55, 0}, {0x55, 0xFF, 0x55, 0}, {0xFF, 0xFF, 0x55, 0},
        {0x55, 0x55, 0xFF, 0}, {0xFF, 0x55, 0xFF, 0}, {0x55, 0xFF, 0xFF, 0},
        {0xFF, 0xFF, 0xFF, 0},
    };

    // Lays the cells out on a display of width by height pixels: each cell
    // the height's 25th, and the 80th of the width that the height gives at
    // 4:3; on a display narrower than that, sized by its width instead; and
    // on one taller than the largest cells fill, by their height. The rest,
    // split evenly on each side, stays black. False if a cell would be less
    // than a pixel.
    bool fit(std::size_t width, std::size_t height);
    // The same in the display's mode now, which check() holds to.
    bool fit(const Video& video);

    // Before and after drawing: if a Blt failed since the last check, or the
    // display's mode is not the one fitted, fits the mode as it is now and
    // draws the whole screen again from its cells. Once: if that fails too,
    // the next try waits for another mode, or for a check after Blts that
    // worked and none that failed.
    void check(const Video& video, const TextScreen& screen);

    std::size_t cell_width() const { return cell_width_; }
    std::size_t cell_height() const { return cell_height_; }
    // The cells' top-left pixel.
    std::size_t left() const { return left_; }
    std::size_t top() const { return top_; }

    // The display black, and the cells blank in the colours' background,
    // with no cursor.
    void clear(const Video& video, unsigned char colours);

    // Draws count cells of a row from column on, as the screen holds them.
    void cells(const Video& video, const TextScreen& screen, std::size_t row, std::size_t column,
               std::size_t count);

    // The cells moved up by n rows (1 to 24), the screen's cells already
    // moved: drawn again from them, row by row, as far as either the row's
    // text or what was there before reaches; the rows that come in are left
    // for cells() to draw.
    void scroll(const Video& video, const TextScreen& screen, std::size_t n);

    // The cursor in the cell where the screen shows it, drawn if on, in the
    // cell's foreground colour; the cell it was in before is drawn plain.
    void cursor(const Video& video, const TextScreen& screen, bool on);

private:
    void fill(const Video& video, Pixel colour, std::size_t x, std::size_t y, std::size_t width,
              std::size_t height);
    void copy(const Video& video, std::size_t x, std::size_t y, std::size_t width,
              std::size_t height);
    // Draws the pixel rows first to first + lines of count cells into the
    // buffer, a row of count cell widths.
    void draw_band(const TextScreen& screen, std::size_t row, std::size_t column,
                   std::size_t count, std::size_t first, std::size_t lines);
    // The 145 colours of a coverage, from the cell's background to its
    // foreground.
    const Pixel* ramp(unsigned char colours);
    // For a glyph row of this pattern (its 9 columns' bits, the left one
    // high), each pixel column's share of it that is lit, in 9ths.
    const std::uint8_t* shares(unsigned pattern);

    // The scaling, the same for every cell, worked out by fit(). A cell's
    // pixel column x spans 9 parts of its row, the glyph's column cell_width
    // parts: at the boundary before x, the glyph's column and the parts of
    // it before the boundary. A pixel row spans 16 parts of the cell's
    // height, the glyph's row cell_height: for each pixel row, the first and
    // the last glyph row it meets, and the parts of them it covers (those
    // between, whole).
    std::uint8_t span_column_[max_cell_width + 1] = {};
    std::uint8_t span_part_[max_cell_width + 1] = {};
    std::uint8_t first_row_[max_cell_height] = {};
    std::uint8_t last_row_[max_cell_height] = {};
    std::uint8_t first_part_[max_cell_height] = {};
    std::uint8_t last_part_[max_cell_height] = {};
    // shares() for each pattern, worked out when first met.
    static constexpr unsigned no_pattern = 0x200;
    std::uint8_t known_[no_pattern / 8] = {};
    static inline std::uint8_t shares_[no_pattern][max_cell_width];
    // Each row of cells is drawn in the clear's background, with no glyph,
    // from this column on: what a redraw need not draw again.
    std::uint8_t ink_end_[rows] = {};
    unsigned blank_back_ = 0;
    // The mode fitted; a Blt failed, or one worked, since the last check;
    // the redraw after a failure failed too.
    Mode mode_ = {};
    bool failed_ = false;
    bool worked_ = false;
    bool given_up_ = false;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::size_t cell_width_ = 0;
    std::size_t cell_height_ = 0;
    std::size_t left_ = 0;
    std::size_t top_ = 0;
    // The cell the cursor is drawn in; rows while it is drawn nowhere.
    std::size_t cursor_row_ = rows;
    std::size_t cursor_column_ = 0;

    // The ramp's colours, as attribute nibbles, foreground low; none yet.
    unsigned ramp_colours_ = 0x100;
    Pixel ramp_[full + 1] = {};

    static inline Pixel buffer_[buffer_pixels];
};
