// DOS's line editing, for the BIOS, UEFI and the page (line_editor.h).
#include "line_editor.h"

namespace {

// How many blanks a tab takes from the cursor's column: DOS's stops are
// every eight columns of the screen's row, and the row's end is one. A
// cursor waiting there is at the next row's start.
std::size_t tab_width(std::size_t column, std::size_t columns)
{
    if (column >= columns)
        column = 0;
    const std::size_t to_stop = 8 - column % 8;
    return to_stop < columns - column ? to_stop : columns - column;
}

} // namespace

std::size_t LineEditor::hand_out(unsigned char* block, std::size_t size)
{
    if (!has_line_left())
        return 0;
    std::size_t n = size_ - handed_;
    if (n > size)
        n = size;
    for (std::size_t i = 0; i < n; i++)
        block[i] = line_[handed_ + i];
    handed_ += n;
    return n;
}

void LineEditor::echo(unsigned char c)
{
    if (c == keys::tab) {
        const std::size_t n = tab_width(screen_.column(), screen_.columns());
        for (std::size_t i = 0; i < n; i++)
            screen_.put(' ');
        widths_[size_] = static_cast<Cells>(n);
    } else if (c < ' ') {
        // A control character is shown as DOS shows it: ^A for 1, ^Z for 26.
        screen_.put('^');
        screen_.put(static_cast<unsigned char>(c + '@'));
        widths_[size_] = 2;
    } else {
        screen_.put(c);
        widths_[size_] = 1;
    }
}

bool LineEditor::add(unsigned char c)
{
    if (size_ >= limit_) {
        bell_();
        return false;
    }
    echo(c);
    line_[size_++] = c;
    return true;
}

bool LineEditor::copy_template()
{
    if (from_ >= template_size_ || !add(template_[from_]))
        return false;
    from_++;
    return true;
}

void LineEditor::restart()
{
    size_ = 0;
    from_ = 0;
    inserting_ = false;
    awaiting_ = 0;
}

void LineEditor::restart_below(unsigned char mark)
{
    screen_.put(mark);
    screen_.newline();
    // DOS goes on under the line's first character, not at the row's start.
    while (screen_.column() < start_column_)
        screen_.put(' ');
    restart();
}

// Ctrl-J, DOS's line end on the screen alone: the line goes on at the next
// row's start, with nothing added to it. Backspace takes the row's end back
// with the character before it.
void LineEditor::line_end()
{
    const std::size_t passed =
        screen_.column() < screen_.columns() ? screen_.columns() - screen_.column() : 0;
    screen_.newline();
    if (size_ > 0) {
        const std::size_t cells = widths_[size_ - 1] + passed;
        widths_[size_ - 1] = static_cast<Cells>(cells < most_cells ? cells : most_cells);
    }
}

void LineEditor::finish(bool keep)
{
    screen_.newline();
    if (keep) {
        for (std::size_t i = 0; i < size_; i++)
            template_[i] = line_[i];
        template_size_ = size_;
    } else {
        size_ = 0;
    }
    line_[size_++] = '\n';
    finished_ = true;
    handed_ = 0;
}

void LineEditor::take(Key k)
{
    if (finished_) {
        finished_ = false;
        restart();
        start_column_ = no_column;
    }
    if (start_column_ == no_column)
        start_column_ = screen_.column();

    // DOS breaks off whatever it was doing, a wait for F2's or F4's
    // character too.
    if (k == keys::ctrl_c || k == keys::ctrl_break) {
        screen_.put('^');
        screen_.put('C');
        finish(false);
        return;
    }
    if (awaiting_) {
        // The character after F2 or F4 says how far: up to, not including,
        // its next place in the template after the present one; any other
        // key, or one not there, is used up with nothing done.
        std::size_t at = from_ + 1;
        while (at < template_size_ && template_[at] != k)
            at++;
        if (at < template_size_) {
            if (awaiting_ == keys::f2) {
                while (from_ < at && copy_template()) {
                }
            } else {
                from_ = at;
            }
        }
        awaiting_ = 0;
        return;
    }

    switch (k) {
    case keys::enter:
        finish(true);
        return;
    case keys::ctrl_j:
        line_end();
        return;
    case keys::backspace:
    case keys::left:
        if (size_ > 0) {
            size_--;
            screen_.erase(widths_[size_]);
            if (from_ > 0)
                from_--;
        }
        return;
    case keys::escape:
        restart_below('\\');
        return;
    case keys::f5:
        for (std::size_t i = 0; i < size_; i++)
            template_[i] = line_[i];
        template_size_ = size_;
        restart_below('@');
        return;
    case keys::f1:
    case keys::right:
        copy_template();
        return;
    case keys::f2:
    case keys::f4:
        awaiting_ = k;
        return;
    case keys::f3:
        while (copy_template()) {
        }
        return;
    case keys::del:
        if (from_ < template_size_)
            from_++;
        return;
    case keys::insert:
        inserting_ = !inserting_;
        return;
    case keys::f6:
        k = keys::ctrl_z;
        break;
    default:
        break;
    }
    // What is left types its byte, a control character's too; byte 0 and
    // the other keys that type none are ignored.
    if (k == 0 || k > 0xFF)
        return;
    if (add(static_cast<unsigned char>(k)) && !inserting_)
        from_++;
}
