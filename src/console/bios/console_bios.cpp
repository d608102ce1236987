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
#include "text_screen.h"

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

// The screen's cells, cursor and rules (text_screen.h); here only how
// they are drawn, through int 10h on the page the BIOS shows.
TextScreen screen;
// As at DOS's prompt.
constexpr std::size_t line_limit = 127;
LineEditor editor(screen, ring, line_limit);

// The page shown, and where the BIOS's own cursor is: it moves with every
// run of cells drawn, and is put back where the screen's cursor shows.
struct Shown {
    bool found;
    uint8_t page;
    uint8_t row;
    uint8_t column;
} shown;

uint16_t page_bx()
{
    return static_cast<uint16_t>(shown.page << 8);
}

// The BIOS's cursor to a cell (AH=02h), unless it is there.
void place(std::size_t row, std::size_t column)
{
    if (row == shown.row && column == shown.column)
        return;
    shown.row = static_cast<uint8_t>(row);
    shown.column = static_cast<uint8_t>(column);
    bios_video({0x0200, page_bx(), 0, static_cast<uint16_t>(row << 8 | column)});
}

// The screen as the BIOS booted in it, at the first call: its size, the
// colours of the cell under the cursor without the blink bit, which blank
// cells take, and the cursor.
void find_screen()
{
    if (shown.found)
        return;
    shown.found = true;
    shown.page = bios_byte(bios_data::ACTIVE_PAGE);
    // Before the EGA, the last row was 24 and not kept.
    const uint8_t last_row = bios_byte(bios_data::LAST_ROW);
    // AH=08h: the character and colours under the cursor; AH=03h: where
    // it is.
    const uint8_t colours =
        static_cast<uint8_t>((bios_video({0x0800, page_bx(), 0, 0}).ax >> 8) & 0x7F);
    const uint16_t at = bios_video({0x0300, page_bx(), 0, 0}).dx;
    shown.row = static_cast<uint8_t>(at >> 8);
    shown.column = static_cast<uint8_t>(at);
    screen.start(static_cast<std::size_t>((last_row ? last_row : 24) + 1),
                 bios_word(bios_data::COLUMNS), colours, shown.row, shown.column);
}

// The whole screen up by rows (AH=06h), in the screen's colours.
void scroll(std::size_t rows)
{
    bios_video({static_cast<uint16_t>(0x0600 | rows),
                static_cast<uint16_t>(screen.colours() << 8), 0,
                static_cast<uint16_t>((screen.rows() - 1) << 8 | (screen.columns() - 1))});
}

// A row's cells, each run of the same character in the same colours by
// one call (AH=09h, which leaves the cursor where it is).
void cells(std::size_t row, std::size_t column, std::size_t count)
{
    const std::size_t end = column + count;
    while (column < end) {
        const Cell cell = screen.cell(row, column);
        std::size_t run = 1;
        while (column + run < end) {
            const Cell next = screen.cell(row, column + run);
            if (next.character != cell.character || next.colours != cell.colours)
                break;
            run++;
        }
        place(row, column);
        bios_video({static_cast<uint16_t>(0x0900 | cell.character),
                    static_cast<uint16_t>(page_bx() | cell.colours),
                    static_cast<uint16_t>(run), 0});
        column += run;
    }
}

constexpr TextScreen::Display display = {scroll, cells};

// What changed drawn, and the cursor where it shows.
void show()
{
    screen.draw(display);
    place(screen.row(), screen.shown_column());
}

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
        show();
        while (!key_waiting()) {
            sound_bells();
            idle();
        }
        editor.take(key_of(take_key()));
    }
    const std::size_t n = editor.hand_out(block, size);
    show();
    return n;
}

// Apart from UEFI's for this first call: UEFI's screen is set up before main.
bool write_output(const char* bytes, std::size_t size)
{
    find_screen();
    screen.write(bytes, size, ring);
    show();
    sound_bells();
    return true;
}

void clear_screen()
{
    find_screen();
    screen.clear(screen.colours());
    show();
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
