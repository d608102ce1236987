// For the BIOS, UEFI and the page: a PC's text screen as the program and
// DOS's line editing write on it. The cells, the cursor and the rules live
// here, once; each platform only draws what changed, with its own means.
#pragma once

#include <cstddef>

// One character cell: the code page 437 byte and its colours, the text
// mode's attribute (background in the high nibble, foreground in the low).
struct Cell {
    unsigned char character;
    unsigned char colours;
};

class TextScreen {
public:
    // The largest text modes a PC's video BIOS offers.
    static constexpr std::size_t max_rows = 60;
    static constexpr std::size_t max_columns = 132;

    // The platform's drawing, called only from draw().
    struct Display {
        // Moves the whole picture up by rows (1 to rows() - 1). The rows
        // that come in at the bottom are drawn by cells() after it.
        void (*scroll)(std::size_t rows);
        // Draws count cells of a row from column on, as cell() now gives them.
        void (*cells)(std::size_t row, std::size_t column, std::size_t count);
    };

    // Takes the screen as it is: its size (clamped to 1 up to the largest),
    // blank cells in colours, and the cursor. Nothing is marked to be drawn:
    // what the screen shows stays until it is written over.
    void start(std::size_t rows, std::size_t columns, unsigned char colours,
               std::size_t row = 0, std::size_t column = 0);

    // One character at the cursor, in the screen's colours. The last column's
    // leaves the cursor waiting at the row's end, as a terminal's does: only
    // the next character, or a newline, moves it on, so that writing the last
    // cell of the last row does not scroll.
    void put(unsigned char c);
    // To the start of the next row, scrolling at the last.
    void newline();
    // Takes back the last n cells written, across the start of a row too, but
    // not past the top-left cell.
    void erase(std::size_t n);
    // Every cell blank in colours, which later characters take too, and the
    // cursor in the top-left cell.
    void clear(unsigned char colours);

    // The program's output: '\n' is a newline, '\a' a call of bell, and any
    // other byte a character.
    void write(const char* bytes, std::size_t size, void (*bell)());

    // Draws what changed since the last draw: one scroll for however many
    // rows went up, then the cells written since, a run at a time.
    void draw(const Display& display);

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    unsigned char colours() const { return colours_; }
    Cell cell(std::size_t row, std::size_t column) const { return cells_[row][column]; }
    // The cursor: column() is columns() while it waits at a row's end, where
    // shown_column() keeps it on the row's last cell, as a PC shows it.
    std::size_t row() const { return row_; }
    std::size_t column() const { return column_; }
    std::size_t shown_column() const { return column_ < columns_ ? column_ : columns_ - 1; }

private:
    void scroll_up();
    void mark(std::size_t row, std::size_t column);

    // Static, as the line editor's buffers are: a program has one screen,
    // and its cells stay zeroed memory, not bytes of the file.
    static inline Cell cells_[max_rows][max_columns];
    // Each row's cells not yet drawn: from dirty_from_ up to dirty_to_.
    static inline unsigned char dirty_from_[max_rows];
    static inline unsigned char dirty_to_[max_rows];
    std::size_t rows_ = 25;
    std::size_t columns_ = 80;
    unsigned char colours_ = 0x07;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    // Rows gone up since the last draw, up to rows_.
    std::size_t scrolled_ = 0;
};
