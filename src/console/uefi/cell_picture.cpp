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

// A channel the coverage's share of the way from back to fore, rounded.
std::uint8_t mix(unsigned back, unsigned fore, unsigned coverage)
{
    return static_cast<std::uint8_t>(
        (back * (CellPicture::full - coverage) + fore * coverage + CellPicture::full / 2)
        / CellPicture::full);
}

} // namespace

bool CellPicture::fit(std::size_t width, std::size_t height)
{
    // The height the cells are sized by: the display's, the width's at 4:3
    // on a narrower one, and at most what the largest cells fill.
    std::size_t tall = height;
    if (tall * 4 / 3 / columns * columns > width)
        tall = width * 3 / 4;
    if (tall > max_cell_height * rows)
        tall = max_cell_height * rows;
    const std::size_t across = tall * 4 / 3 / columns;
    const std::size_t down = tall / rows;
    if (across == 0 || down == 0)
        return false;
    width_ = width;
    height_ = height;
    cell_width_ = across;
    cell_height_ = down;
    left_ = (width - across * columns) / 2;
    top_ = (height - down * rows) / 2;
    for (std::size_t b = 0; b <= across; b++) {
        span_column_[b] = static_cast<std::uint8_t>(b * 9 / across);
        span_part_[b] = static_cast<std::uint8_t>(b * 9 % across);
    }
    for (std::size_t y = 0; y < down; y++) {
        const std::size_t from = y * 16, to = from + 16;
        const std::size_t first = from / down, last = (to - 1) / down;
        first_row_[y] = static_cast<std::uint8_t>(first);
        last_row_[y] = static_cast<std::uint8_t>(last);
        const std::size_t first_end = (first + 1) * down < to ? (first + 1) * down : to;
        first_part_[y] = static_cast<std::uint8_t>(first_end - from);
        last_part_[y] = static_cast<std::uint8_t>(to - last * down);
    }
    for (auto& known : known_)
        known = 0;
    cursor_row_ = rows;
    // Unknown until the next clear: drawn whole.
    for (auto& end : ink_end_)
        end = columns;
    return true;
}

bool CellPicture::fit(const Video& video)
{
    mode_ = video.mode();
    failed_ = worked_ = given_up_ = false;
    return fit(mode_.width, mode_.height);
}

void CellPicture::check(const Video& video, const TextScreen& screen)
{
    const Mode now = video.mode();
    const bool changed =
        now.width != mode_.width || now.height != mode_.height || now.number != mode_.number;
    // Given up on, until a Blt works again and none fails.
    const bool failed = given_up_ ? worked_ && !failed_ : failed_;
    failed_ = worked_ = false;
    if (!changed && !failed)
        return;
    const bool cursor_on = cursor_row_ < rows;
    if (!fit(video)) {
        // Too small a mode for the cells: nothing is drawn until another.
        cell_width_ = 0;
        return;
    }
    clear(video, static_cast<unsigned char>(blank_back_ << 4));
    for (std::size_t row = 0; row < rows; row++)
        cells(video, screen, row, 0, columns);
    cursor(video, screen, cursor_on);
    given_up_ = failed_;
    failed_ = worked_ = false;
}

void CellPicture::fill(const Video& video, Pixel colour, std::size_t x, std::size_t y,
                       std::size_t width, std::size_t height)
{
    if (video.fill(colour, x, y, width, height))
        worked_ = true;
    else
        failed_ = true;
}

void CellPicture::copy(const Video& video, std::size_t x, std::size_t y, std::size_t width,
                       std::size_t height)
{
    if (video.copy(buffer_, x, y, width, height))
        worked_ = true;
    else
        failed_ = true;
}

void CellPicture::clear(const Video& video, unsigned char colours)
{
    if (cell_width_ == 0)
        return;
    fill(video, palette[0], 0, 0, width_, height_);
    if (background_of(colours) != 0)
        fill(video, background(colours), left_, top_, columns * cell_width_, rows * cell_height_);
    blank_back_ = background_of(colours);
    for (auto& end : ink_end_)
        end = 0;
    cursor_row_ = rows;
}

const Pixel* CellPicture::ramp(unsigned char colours)
{
    const unsigned pair = colours & 0x7F;
    if (pair != ramp_colours_) {
        ramp_colours_ = pair;
        const Pixel back = background(colours);
        const Pixel fore = palette[colours & 0x0F];
        for (unsigned k = 0; k <= full; k++)
            ramp_[k] = {mix(back.blue, fore.blue, k), mix(back.green, fore.green, k),
                        mix(back.red, fore.red, k), 0};
    }
    return ramp_;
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

    // Up to the last cell that shows anything but the clear's blank; the
    // blanks after it filled, as far as the row was drawn before.
    std::size_t inked = 0;
    for (std::size_t i = 0; i < count; i++) {
        const Cell cell = screen.cell(row, column + i);
        if (!blank(cell.character) || background_of(cell.colours) != blank_back_
            || (row == cursor_row_ && column + i == cursor_column_))
            inked = i + 1;
    }
    const std::size_t was = ink_end_[row];
    const std::size_t end = column + count;
    const std::size_t blank_to = end < was ? end : was;
    if (column + inked < blank_to)
        fill(video, palette[blank_back_], x + inked * cell_width_, y,
             (blank_to - column - inked) * cell_width_, cell_height_);
    if (end >= was) {
        const std::size_t kept = column < was ? column : was;
        ink_end_[row] = static_cast<std::uint8_t>(inked > 0 ? column + inked : kept);
    }
    if (inked == 0)
        return;

    // As many of the cells' pixel rows at a time as the buffer holds.
    const std::size_t width = inked * cell_width_;
    const std::size_t band = buffer_pixels / width;
    for (std::size_t first = 0; first < cell_height_; first += band) {
        const std::size_t lines = band < cell_height_ - first ? band : cell_height_ - first;
        draw_band(screen, row, column, inked, first, lines);
        copy(video, x, y + first, width, lines);
    }
}

void CellPicture::draw_band(const TextScreen& screen, std::size_t row, std::size_t column,
                            std::size_t count, std::size_t first, std::size_t lines)
{
    const std::size_t across = cell_width_;
    const std::size_t stride = count * across;
    for (std::size_t i = 0; i < count; i++) {
        const Cell cell = screen.cell(row, column + i);
        const Pixel* colour = ramp(cell.colours);
        // The glyph's rows as 9 bits each: its 8 columns, then the ninth.
        unsigned bits[16];
        const bool cursor = row == cursor_row_ && column + i == cursor_column_;
        for (unsigned g = 0; g < 16; g++) {
            bits[g] = static_cast<unsigned>(vga_font[cell.character][g]) << 1;
            if (ninth_column_repeats(cell.character))
                bits[g] |= bits[g] >> 1 & 1;
            if (cursor && g >= cursor_first_row && g <= cursor_last_row)
                bits[g] = 0x1FF;
        }
        Pixel* out = buffer_ + i * across;
        // The glyph rows' pattern the last pixel row drew, where it met
        // rows of one pattern alone: the next such is the same pixels.
        unsigned last_pattern = no_pattern;
        for (std::size_t line = first; line < first + lines; line++, out += stride) {
            const unsigned top = first_row_[line], bottom = last_row_[line];
            unsigned pattern = bits[top];
            for (unsigned g = top + 1; g <= bottom; g++)
                if (bits[g] != pattern)
                    pattern = no_pattern;
            if (pattern != no_pattern && pattern == last_pattern) {
                const Pixel* above = out - stride;
                for (std::size_t dx = 0; dx < across; dx++)
                    out[dx] = above[dx];
                continue;
            }
            last_pattern = pattern;
            if (pattern == 0) {
                for (std::size_t dx = 0; dx < across; dx++)
                    out[dx] = colour[0];
            } else if (pattern != no_pattern) {
                const std::uint8_t* share = shares(pattern);
                for (std::size_t dx = 0; dx < across; dx++)
                    out[dx] = colour[share[dx] * 16u];
            } else if (bottom == top + 1) {
                // Between two glyph rows, as most pixel rows that meet two.
                const std::uint8_t* upper = shares(bits[top]);
                const std::uint8_t* lower = shares(bits[bottom]);
                const unsigned upper_part = first_part_[line], lower_part = last_part_[line];
                for (std::size_t dx = 0; dx < across; dx++)
                    out[dx] = colour[upper[dx] * upper_part + lower[dx] * lower_part];
            } else {
                // Across more than two, in a cell under 16 pixels high.
                for (std::size_t dx = 0; dx < across; dx++) {
                    unsigned coverage = 0;
                    for (unsigned g = top; g <= bottom; g++)
                        coverage += shares(bits[g])[dx]
                                    * (g == top      ? first_part_[line]
                                       : g == bottom ? last_part_[line]
                                                     : static_cast<unsigned>(cell_height_));
                    out[dx] = colour[coverage];
                }
            }
        }
    }
}

const std::uint8_t* CellPicture::shares(unsigned pattern)
{
    std::uint8_t* share = shares_[pattern];
    if (known_[pattern / 8] >> (pattern % 8) & 1)
        return share;
    known_[pattern / 8] = static_cast<std::uint8_t>(known_[pattern / 8] | 1u << (pattern % 8));
    // Up to each boundary between pixels: the glyph's lit columns before
    // the boundary's, whole, and the part of its own.
    const unsigned across = static_cast<unsigned>(cell_width_);
    auto lit = [pattern](unsigned column) { return column < 9 ? pattern >> (8 - column) & 1 : 0; };
    unsigned lit_before = 0, column = 0, behind = 0;
    for (unsigned x = 0; x < across; x++) {
        const unsigned to = span_column_[x + 1];
        for (; column < to; column++)
            lit_before += lit(column);
        const unsigned ahead = lit_before * across + lit(to) * span_part_[x + 1];
        share[x] = static_cast<std::uint8_t>(ahead - behind);
        behind = ahead;
    }
    return share;
}

void CellPicture::scroll(const Video& video, const TextScreen& screen, std::size_t n)
{
    if (cell_width_ == 0 || n == 0 || n >= rows)
        return;
    // The cursor is drawn again where the screen has it now. Where it was,
    // its cell counts as ink, so that the row drawn there covers it.
    cursor_row_ = rows;
    for (std::size_t row = 0; row + n < rows; row++)
        cells(video, screen, row, 0, columns);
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
