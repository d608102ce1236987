// For UEFI: the PC's text screen as a VGA shows it, drawn in pixels through
// the firmware's Blt. 80 by 25 cells of the VGA's 9 by 16 glyphs, in its 16
// colours, with its underscore cursor, scaled to fill the display's height
// at the old monitor's 4:3 shape and centred, black on either side. Every
// cell is the same whole number of pixels, so that each character looks the
// same wherever it stands. Nothing here calls the firmware: the tests draw
// on a picture of their own.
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
    // Scaled no further: room for displays of 8K and more.
    static constexpr std::size_t max_cell_width = 96;
    static constexpr std::size_t max_cell_height = 192;
    // The pixels of one Blt: a row of cells at 1920 by 1080, a quarter of
    // one at 3840 by 2160.
    static constexpr std::size_t buffer_pixels = 65536;
    // The rows of the glyph that the cursor covers, the VGA's default in
    // a 16-row cell (CRTC cursor start 13, end 14): the last row stays
    // clear of it.
    static constexpr unsigned cursor_first_row = 13;
    static constexpr unsigned cursor_last_row = 14;

    // The display's Blt, one call for each operation.
    struct Video {
        // Every pixel of the rectangle in colour.
        void (*fill)(Pixel colour, std::size_t x, std::size_t y, std::size_t width,
                     std::size_t height);
        // width by height pixels, row after row, into the rectangle.
        void (*copy)(const Pixel* pixels, std::size_t x, std::size_t y, std::size_t width,
                     std::size_t height);
        // The rectangle at (from_x, from_y) copied to (x, y).
        void (*move)(std::size_t from_x, std::size_t from_y, std::size_t x, std::size_t y,
                     std::size_t width, std::size_t height);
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
    // 4:3; on a display narrower than that, sized by its width instead. The
    // rest, split evenly on each side, stays black. False if a cell would be
    // less than a pixel.
    bool fit(std::size_t width, std::size_t height);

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

    // Moves the cells up by n rows (1 to 24), the screen's cells already
    // moved; the rows that come in are left for cells() to draw.
    void scroll(const Video& video, const TextScreen& screen, std::size_t n);

    // The cursor in the cell where the screen shows it, drawn if on, in the
    // cell's foreground colour; the cell it was in before is drawn plain.
    void cursor(const Video& video, const TextScreen& screen, bool on);

private:
    // The glyph's column (its bit, as the font's rows and the ninth column
    // make 9 bits) at each pixel column of a cell, and its row at each
    // pixel row: the nearest-pixel scaling, the same for every cell.
    std::uint16_t column_bit_[max_cell_width] = {};
    std::uint8_t glyph_row_[max_cell_height] = {};
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::size_t cell_width_ = 0;
    std::size_t cell_height_ = 0;
    std::size_t left_ = 0;
    std::size_t top_ = 0;
    // The cell the cursor is drawn in; rows while it is drawn nowhere.
    std::size_t cursor_row_ = rows;
    std::size_t cursor_column_ = 0;

    static inline Pixel buffer_[buffer_pixels];
};
