// A PC's text screen, for the BIOS, UEFI and the page (text_screen.h).
#include "text_screen.h"

namespace {

std::size_t clamp(std::size_t n, std::size_t most)
{
    return n < 1 ? 1 : n > most ? most : n;
}

} // namespace

void TextScreen::start(std::size_t rows, std::size_t columns, unsigned char colours,
                       std::size_t row, std::size_t column)
{
    rows_ = clamp(rows, max_rows);
    columns_ = clamp(columns, max_columns);
    colours_ = colours;
    for (std::size_t r = 0; r < rows_; r++) {
        for (std::size_t c = 0; c < columns_; c++)
            cells_[r][c] = {' ', colours};
        dirty_from_[r] = dirty_to_[r] = 0;
    }
    row_ = row < rows_ ? row : rows_ - 1;
    column_ = column < columns_ ? column : columns_ - 1;
    scrolled_ = 0;
}

void TextScreen::mark(std::size_t row, std::size_t column)
{
    if (dirty_from_[row] == dirty_to_[row]) {
        dirty_from_[row] = static_cast<unsigned char>(column);
        dirty_to_[row] = static_cast<unsigned char>(column + 1);
        return;
    }
    if (column < dirty_from_[row])
        dirty_from_[row] = static_cast<unsigned char>(column);
    if (column >= dirty_to_[row])
        dirty_to_[row] = static_cast<unsigned char>(column + 1);
}

void TextScreen::scroll_up()
{
    for (std::size_t r = 0; r + 1 < rows_; r++) {
        for (std::size_t c = 0; c < columns_; c++)
            cells_[r][c] = cells_[r + 1][c];
        dirty_from_[r] = dirty_from_[r + 1];
        dirty_to_[r] = dirty_to_[r + 1];
    }
    const std::size_t last = rows_ - 1;
    for (std::size_t c = 0; c < columns_; c++)
        cells_[last][c] = {' ', colours_};
    dirty_from_[last] = 0;
    dirty_to_[last] = static_cast<unsigned char>(columns_);
    if (scrolled_ < rows_)
        scrolled_++;
}

void TextScreen::put(unsigned char c)
{
    if (column_ == columns_)
        newline();
    cells_[row_][column_] = {c, colours_};
    mark(row_, column_);
    column_++;
}

void TextScreen::newline()
{
    column_ = 0;
    if (row_ + 1 < rows_)
        row_++;
    else
        scroll_up();
}

void TextScreen::erase(std::size_t n)
{
    for (; n > 0; n--) {
        if (column_ == 0) {
            if (row_ == 0)
                return;
            row_--;
            column_ = columns_;
        }
        column_--;
        cells_[row_][column_] = {' ', colours_};
        mark(row_, column_);
    }
}

void TextScreen::clear(unsigned char colours)
{
    colours_ = colours;
    for (std::size_t r = 0; r < rows_; r++) {
        for (std::size_t c = 0; c < columns_; c++)
            cells_[r][c] = {' ', colours};
        dirty_from_[r] = 0;
        dirty_to_[r] = static_cast<unsigned char>(columns_);
    }
    // Drawn whole: nothing of the old picture needs to move first.
    scrolled_ = 0;
    row_ = 0;
    column_ = 0;
}

void TextScreen::write(const char* bytes, std::size_t size, void (*bell)())
{
    for (std::size_t i = 0; i < size; i++) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n')
            newline();
        else if (c == '\a')
            bell();
        else
            put(c);
    }
}

void TextScreen::draw(const Display& display)
{
    // Scrolled a whole screen or more, every row is new and marked already.
    if (scrolled_ > 0 && scrolled_ < rows_)
        display.scroll(scrolled_);
    scrolled_ = 0;
    for (std::size_t r = 0; r < rows_; r++) {
        if (dirty_from_[r] == dirty_to_[r])
            continue;
        display.cells(r, dirty_from_[r], dirty_to_[r] - dirty_from_[r]);
        dirty_from_[r] = dirty_to_[r] = 0;
    }
}
