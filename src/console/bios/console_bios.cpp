// The console on a bare PC booted by its BIOS: the screen through int 10h,
// in the text mode the BIOS booted in, the keys through int 16h into DOS's
// line editing, and the bell on the PC speaker. Standard output is the
// screen, standard input the keyboard: nothing here can fail.
//
// Code, data and stack are in one segment, which CS, DS, ES and SS all
// name, so a near pointer is an offset into it (bios.ld).
#include <cstdint>

#include "line_editor.h"
#include "pc_speaker.h"
#include "platform.h"
#include "real_mode.h"

namespace {

using std::uint16_t;
using std::uint8_t;

using real_mode::bios_byte;
using real_mode::bios_video;
using real_mode::bios_word;
using real_mode::Regs;
namespace bios_data = real_mode::bios_data;

// int 16h AH=11h: true if a key waits; AH=10h: takes it, waiting for one.
// The enhanced keyboard's calls, which every BIOS of a PC that boots from
// USB has: they give the keys of its own blocks (the arrows, Ins, Del) with
// AL E0h, where the older calls make them look like the keypad's.
bool key_waiting()
{
    Regs r{0x1100};
    return !real_mode::interrupt_sets_zero<0x16>(r);
}

uint16_t take_key()
{
    Regs r{0x1000};
    real_mode::interrupt<0x16>(r);
    return r.ax;
}

// A key as the line editor takes it: the character AL, or for a key that
// types none (AL 0, or E0h from a key of the enhanced keyboard's own
// blocks) 100h and its scan code AH.
Key key_of(uint16_t ax)
{
    const uint8_t al = static_cast<uint8_t>(ax);
    const uint8_t ah = static_cast<uint8_t>(ax >> 8);
    if (al == 0 || (al == 0xE0 && ah != 0))
        return static_cast<Key>(0x100 + ah);
    return al;
}

// The bell: the PC speaker's tone for two of the BIOS clock's ticks
// (110 ms), then a tick's silence, so that bells in a row are heard one by
// one. A bell only joins the queue: the tones go on while the program
// writes and waits for keys, both of which look at the clock.
constexpr uint16_t tone_ticks = 2;
constexpr uint16_t gap_ticks = 1;

enum class Sound : uint8_t { idle, tone, gap };

struct Bells {
    uint8_t waiting;
    Sound sound;
    uint16_t since;
} bells;

// Moves the queue on by the clock.
void sound_bells()
{
    for (;;) {
        const uint16_t now = bios_word(bios_data::TICKS);
        const uint16_t passed = static_cast<uint16_t>(now - bells.since);
        if (bells.sound == Sound::tone) {
            if (passed < tone_ticks)
                return;
            pc_speaker::off();
            bells.sound = Sound::gap;
            bells.since = now;
            continue;
        }
        if (bells.sound == Sound::gap) {
            if (passed < gap_ticks)
                return;
            bells.sound = Sound::idle;
        }
        if (bells.waiting == 0)
            return;
        --bells.waiting;
        pc_speaker::on();
        bells.sound = Sound::tone;
        bells.since = now;
    }
}

void ring()
{
    if (bells.waiting < 0xFF)
        ++bells.waiting;
    sound_bells();
}

// Until the next interrupt: the clock's, at the latest.
void idle()
{
    asm volatile("hlt");
}

// The screen, as found at the first call: its size, the page shown, and
// the colours of a blank cell, those of the cell under the cursor without
// the blink bit. column is the cursor's, or columns while it waits at the
// row's end; shown_* is where the BIOS's own cursor is.
struct Screen {
    bool found;
    uint8_t page;
    uint8_t rows;
    uint8_t columns;
    uint8_t colours;
    uint8_t row;
    uint8_t column;
    uint8_t shown_row;
    uint8_t shown_column;
} screen;

void find_screen()
{
    if (screen.found)
        return;
    screen.found = true;
    screen.page = bios_byte(bios_data::ACTIVE_PAGE);
    // Before the EGA, the last row was 24 and not kept.
    const uint8_t last_row = bios_byte(bios_data::LAST_ROW);
    screen.rows = static_cast<uint8_t>((last_row ? last_row : 24) + 1);
    screen.columns = static_cast<uint8_t>(bios_word(bios_data::COLUMNS));
    const uint16_t page = static_cast<uint16_t>(screen.page << 8);
    // AH=08h: the character and colours under the cursor; AH=03h: where
    // it is.
    screen.colours = static_cast<uint8_t>((bios_video({0x0800, page, 0, 0}).ax >> 8) & 0x7F);
    const uint16_t at = bios_video({0x0300, page, 0, 0}).dx;
    screen.row = static_cast<uint8_t>(at >> 8);
    screen.column = static_cast<uint8_t>(at);
    screen.shown_row = screen.row;
    screen.shown_column = screen.column;
}

uint16_t page_bx()
{
    return static_cast<uint16_t>(screen.page << 8);
}

// The BIOS's cursor to a cell (AH=02h), unless it is there.
void place(uint8_t row, uint8_t column)
{
    if (row == screen.shown_row && column == screen.shown_column)
        return;
    bios_video({0x0200, page_bx(), 0, static_cast<uint16_t>(row << 8 | column)});
    screen.shown_row = row;
    screen.shown_column = column;
}

// The cursor where it shows: on the last cell while it waits at a row's
// end, as a terminal's does.
void show_cursor()
{
    place(screen.row, screen.column < screen.columns ? screen.column
                                                     : static_cast<uint8_t>(screen.columns - 1));
}

// One character at (row, column), keeping the cell's colours (AH=0Ah).
void draw(uint8_t c)
{
    place(screen.row, screen.column);
    bios_video({static_cast<uint16_t>(0x0A00 | c), page_bx(), 1, 0});
}

void newline()
{
    screen.column = 0;
    if (screen.row + 1 < screen.rows) {
        ++screen.row;
        return;
    }
    // The whole screen one row up (AH=06h), the new row blank.
    bios_video({0x0601, static_cast<uint16_t>(screen.colours << 8), 0,
           static_cast<uint16_t>((screen.rows - 1) << 8 | (screen.columns - 1))});
}

void put(unsigned char c)
{
    if (screen.column == screen.columns)
        newline();
    draw(c);
    ++screen.column;
}

void erase(std::size_t n)
{
    while (n-- > 0) {
        if (screen.column == 0) {
            if (screen.row == 0)
                return;
            --screen.row;
            screen.column = screen.columns;
        }
        --screen.column;
        draw(' ');
    }
}

std::size_t column()
{
    return screen.column;
}

constexpr EchoScreen echo = {put, newline, erase, column, ring};
// As at DOS's prompt.
constexpr std::size_t line_limit = 127;
LineEditor editor(echo, line_limit);

} // namespace

namespace platform {

bool is_screen()
{
    return true;
}

std::size_t read_input(unsigned char* block, std::size_t size)
{
    find_screen();
    while (!editor.has_line_left()) {
        show_cursor();
        while (!key_waiting()) {
            sound_bells();
            idle();
        }
        editor.take(key_of(take_key()));
    }
    const std::size_t n = editor.hand_out(block, size);
    show_cursor();
    return n;
}

bool write_output(const char* bytes, std::size_t size)
{
    find_screen();
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n')
            newline();
        else if (c == '\a')
            ring();
        else
            put(c);
    }
    show_cursor();
    sound_bells();
    return true;
}

std::size_t error_text(Error, char*, std::size_t)
{
    return 0;
}

void write_error_line(char* line, std::size_t size)
{
    line[size++] = '\n';
    write_output(line, size);
}

void clear_screen()
{
    find_screen();
    // The whole screen scrolled blank (AH=06h, AL=0), the cursor home.
    bios_video({0x0600, static_cast<uint16_t>(screen.colours << 8), 0,
           static_cast<uint16_t>((screen.rows - 1) << 8 | (screen.columns - 1))});
    screen.row = 0;
    screen.column = 0;
    show_cursor();
}

void finish()
{
    // The last bells are heard out before the PC goes on.
    while (bells.waiting != 0 || bells.sound != Sound::idle) {
        sound_bells();
        idle();
    }
}

} // namespace platform
