// For the BIOS, UEFI and the page, which have no line editor of their own:
// DOS's line editing. Keys in, the echo on the platform's screen, and the
// finished line out.
#pragma once

#include <cstddef>

#include "text_screen.h"

// A key as the editor takes it: the byte a key types (1 to 255), or one of
// the PC keyboard's keys that type none, as 100h plus the scan code int 16h
// gives for it.
using Key = unsigned short;

// The page takes its codes from these lines (make_page.py), one key a line.
namespace keys {
constexpr Key ctrl_c = 0x03;
constexpr Key backspace = 0x08; // Ctrl-H too
constexpr Key tab = 0x09;
constexpr Key ctrl_j = 0x0A; // Ctrl-Enter too
constexpr Key enter = 0x0D;
constexpr Key ctrl_z = 0x1A;
constexpr Key escape = 0x1B;
constexpr Key ctrl_break = 0x100; // int 16h gives 0000h for it
constexpr Key f1 = 0x13B;
constexpr Key f2 = 0x13C;
constexpr Key f3 = 0x13D;
constexpr Key f4 = 0x13E;
constexpr Key f5 = 0x13F;
constexpr Key f6 = 0x140;
constexpr Key left = 0x14B;
constexpr Key right = 0x14D;
constexpr Key insert = 0x152;
constexpr Key del = 0x153;
} // namespace keys

// One line at a time, as DOS's buffered keyboard input edits it: the last
// line handed over is the template of the next.
class LineEditor {
public:
    // The most characters a line can be given to hold.
    static constexpr std::size_t max_limit = 4095;

    // screen: where keys are echoed. limit: how many characters a line
    // holds, 1 to max_limit; a typed character past it calls bell instead
    // (DOS's prompt holds 127). Constant, so that a platform's editor needs
    // no constructor run at start-up.
    constexpr LineEditor(TextScreen& screen, void (*bell)(), std::size_t limit)
        : screen_(screen), bell_(bell),
          limit_(limit < 1 ? 1 : limit > max_limit ? max_limit : limit)
    {
    }

    // Takes one key, echoing it; called while has_line_left() is false, since
    // the key after a finished line starts the next.
    void take(Key k);

    // True while some of the finished line has not been handed out: what
    // was typed and its newline, or "\n" alone after Ctrl-C or Ctrl-Break.
    bool has_line_left() const { return finished_ && handed_ < size_; }

    // Up to size bytes more of the finished line into block, for a reader
    // that takes the line in pieces; returns how many, 0 once it is all
    // handed out.
    std::size_t hand_out(unsigned char* block, std::size_t size);

private:
    static constexpr std::size_t no_column = ~std::size_t{0};

    void echo(unsigned char c);
    bool add(unsigned char c);
    bool copy_template();
    void restart();
    void restart_below(unsigned char mark);
    void line_end();
    void finish(bool keep);

    TextScreen& screen_;
    void (*bell_)();
    std::size_t limit_;
    // A character's cells on the screen, with the row ends of the Ctrl-Js
    // after it. Any number of Ctrl-Js may follow one, but Backspace can
    // take back no more than a screen's cells (the erase stops at the
    // top-left one), so a whole screen's is the most worth holding.
    using Cells = unsigned short;
    static constexpr std::size_t most_cells = TextScreen::max_rows * TextScreen::max_columns;
    static_assert(most_cells <= Cells(~Cells{0}), "a whole screen's cells do not fit Cells");

    // The buffers are the class's, not each editor's: a program edits with
    // one editor, and so its 16 KiB stay zeroed memory, not bytes of the
    // file that a constant editor's other members would make them. Only the
    // sizes below say what in them is an editor's own.
    static inline unsigned char line_[max_limit + 1];
    // How many cells each character of the line took.
    static inline Cells widths_[max_limit];
    std::size_t size_ = 0;
    static inline unsigned char template_[max_limit];
    std::size_t template_size_ = 0;
    // Where in the template F1 takes from next.
    std::size_t from_ = 0;
    bool inserting_ = false;
    // F2 or F4, waiting for the character that says how far; or 0.
    Key awaiting_ = 0;
    bool finished_ = false;
    // How much of the finished line hand_out has given.
    std::size_t handed_ = 0;
    // The column the line's first key found the cursor in.
    std::size_t start_column_ = no_column;
};
