// The PC's text screen in pixels, for UEFI (cell_picture.h).
#include "cell_picture.h"

#include "vga_font.h"

namespace {

// The characters whose glyphs light nothing.
bool blank(unsigned char c)
{
    return c == ' ' || c == 0x00 || c == 0xFF;
}

// The attribute's top bit is the VGA's blink, not a colour: the program
// never sets it.
unsigned background_of(unsigned char colours)
{
    return colours >> 4 & 0x07;
}

Pixel background(unsigned char colours)
{
    return CellPicture::palette[background_of(colours)];
}

} // namespace

bool CellPicture::fit(std::size_t width, std::size_t height)
{
    std::size_t across = height * 4 / 3 / columns;
    std::size_t down = height / rows;
    if (across * columns > width) {
        across = width / columns;
        down = width * 3 / 4 / rows;
    }
    across = across < max_cell_width ? across : max_cell_width;
    down = down < max_cell_height ? down : max_cell_height;
    if (across == 0 || down == 0)
        return false;
    width_ = width;
    height_ = height;
    cell_width_ = across;
    cell_height_ = down;
    left_ = (width - across * columns) / 2;
    top_ = (height - down * rows) / 2;
    // Each pixel takes the glyph's pixel that its top-left corner falls in.
    for (std::size_t x = 0; x < across; x++)
        column_bit_[x] = static_cast<std::uint16_t>(0x100 >> (x * 9 / across));
    for (std::size_t y = 0; y < down; y++)
        glyph_row_[y] = static_cast<std::uint8_t>(y * 16 / down);
    cursor_row_ = rows;
    return true;
}

void CellPicture::clear(const Video& video, unsigned char colours)
{
    if (cell_width_ == 0)
        return;
    video.fill(palette[0], 0, 0, width_, height_);
    if (background_of(colours) != 0)
        video.fill(background(colours), left_, top_, columns * cell_width_, rows * cell_height_);
    cursor_row_ = rows;
}

void CellPicture::cells(const Video& video, const TextScreen& screen, std::size_t row,
                        std::size_t column, std::size_t count)
{
    if (cell_width_ == 0 || row >= rows || column >= columns)
        return;
    if (count > columns - column)
        count = columns - column;
    const std::size_t x = left_ + column * cell_width_;
    const std::size_t y = top_ + row * cell_height_;
    const std::size_t width = count * cell_width_;

    // Blanks in one colour, as a clear or a scroll leaves most rows: a fill.
    const unsigned char colours = screen.cell(row, column).colours;
    bool plain = !(row == cursor_row_ && cursor_column_ >= column
                   && cursor_column_ < column + count);
    for (std::size_t i = 0; plain && i < count; i++) {
        const Cell cell = screen.cell(row, column + i);
        plain = blank(cell.character) && background_of(cell.colours) == background_of(colours);
    }
    if (plain) {
        video.fill(background(colours), x, y, width, cell_height_);
        return;
    }

    // As many of the cells' pixel rows at a time as the buffer holds.
    const std::size_t band = buffer_pixels / width;
    for (std::size_t first = 0; first < cell_height_; first += band) {
        const std::size_t lines = band < cell_height_ - first ? band : cell_height_ - first;
        Pixel* pixel = buffer_;
        for (std::size_t line = first; line < first + lines; line++) {
            const unsigned glyph_row = glyph_row_[line];
            for (std::size_t i = 0; i < count; i++) {
                const Cell cell = screen.cell(row, column + i);
                const Pixel fore = palette[cell.colours & 0x0F];
                const Pixel back = background(cell.colours);
                // The glyph's 8 columns, then the ninth.
                unsigned bits = static_cast<unsigned>(vga_font[cell.character][glyph_row]) << 1;
                if (ninth_column_repeats(cell.character))
                    bits |= bits >> 1 & 1;
                if (row == cursor_row_ && column + i == cursor_column_
                    && glyph_row >= cursor_first_row && glyph_row <= cursor_last_row)
                    bits = 0x1FF;
                for (std::size_t dx = 0; dx < cell_width_; dx++)
                    *pixel++ = bits & column_bit_[dx] ? fore : back;
            }
        }
        video.copy(buffer_, x, y + first, width, lines);
    }
}

void CellPicture::scroll(const Video& video, const TextScreen& screen, std::size_t n)
{
    if (cell_width_ == 0 || n == 0 || n >= rows)
        return;
    video.move(left_, top_ + n * cell_height_, left_, top_, columns * cell_width_,
               (rows - n) * cell_height_);
    // The cursor went up with the text: its cell is drawn again without it.
    const std::size_t was = cursor_row_;
    cursor_row_ = rows;
    if (was < rows && was >= n)
        cells(video, screen, was - n, cursor_column_, 1);
}

void CellPicture::cursor(const Video& video, const TextScreen& screen, bool on)
{
    const std::size_t row = on ? screen.row() : rows;
    const std::size_t column = screen.shown_column();
    if (row == cursor_row_ && (row == rows || column == cursor_column_))
        return;
    const std::size_t old_row = cursor_row_;
    const std::size_t old_column = cursor_column_;
    cursor_row_ = row;
    cursor_column_ = column;
    if (old_row < rows)
        cells(video, screen, old_row, old_column, 1);
    if (row < rows)
        cells(video, screen, row, column, 1);
}
