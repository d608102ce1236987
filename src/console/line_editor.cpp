// DOS's line editing, for the BIOS, UEFI and the page (line_editor.h).
#include "line_editor.h"

namespace {

// Where a tab's blanks stop: the next column of eight, or the row's last,
// as a terminal's tab stops; none while the cursor waits at a row's end.
std::size_t tab_width(std::size_t column)
{
    if (column >= 79)
        return 0;
    const std::size_t to_stop = 8 - column % 8;
    return to_stop < 79 - column ? to_stop : 79 - column;
}

} // namespace

const unsigned char* LineEditor::line() const
{
    return line_;
}

std::size_t LineEditor::line_size() const
{
    return size_;
}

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
        const std::size_t n = tab_width(screen_.column());
        for (std::size_t i = 0; i < n; i++)
            screen_.put(' ');
        widths_[size_] = static_cast<unsigned char>(n);
    } else if (c == keys::ctrl_z) {
        screen_.put('^');
        screen_.put('Z');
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

bool LineEditor::finish(bool keep)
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
    return true;
}

bool LineEditor::take(Key k)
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
        return finish(false);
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
        return false;
    }

    switch (k) {
    case keys::enter:
        return finish(true);
    case keys::backspace:
    case keys::left:
        if (size_ > 0) {
            size_--;
            screen_.erase(widths_[size_]);
            if (from_ > 0)
                from_--;
        }
        return false;
    case keys::escape:
        restart_below('\\');
        return false;
    case keys::f5:
        for (std::size_t i = 0; i < size_; i++)
            template_[i] = line_[i];
        template_size_ = size_;
        restart_below('@');
        return false;
    case keys::f1:
    case keys::right:
        copy_template();
        return false;
    case keys::f2:
    case keys::f4:
        awaiting_ = k;
        return false;
    case keys::f3:
        while (copy_template()) {
        }
        return false;
    case keys::del:
        if (from_ < template_size_)
            from_++;
        return false;
    case keys::insert:
        inserting_ = !inserting_;
        return false;
    case keys::f6:
        k = keys::ctrl_z;
        break;
    default:
        break;
    }
    // What is left types a character: the printable ones, a tab and ^Z;
    // other control characters and keys are ignored.
    if (k > 0xFF || (k < ' ' && k != keys::tab && k != keys::ctrl_z))
        return false;
    if (add(static_cast<unsigned char>(k)) && !inserting_)
        from_++;
    return false;
}
