// The console on a PC booted by UEFI: the firmware's text screen and
// keyboard (SimpleTextOutput and SimpleTextInput), DOS's line editing, and
// the PC speaker for the bell.
//
// The screen keeps to a terminal's rules, not the firmware's: an 80th
// character in a row leaves the cursor waiting at the row's end, and only
// the next character, or a newline, moves it on. The firmware moves on at
// once, and on the last row it scrolls, so the cursor is placed here after
// every row's end, and the last cell of the last row is written only when
// the row is left, which is when a terminal would scroll too.
#include "console.h"

#include <algorithm>
#include <cstdint>

#include "efi.h"
#include "line_editor.h"
#include "pc_speaker.h"
#include "platform.h"

namespace {

using std::size_t;
using std::uint16_t;
using std::uint8_t;

constexpr size_t COLUMNS = 80;
constexpr size_t ROWS = 25;
// As at DOS's prompt.
constexpr size_t LINE_LIMIT = 127;

// The characters code page 437 gives to each byte: what a PC's text screen
// shows for it. Byte 0 is a blank.
constexpr char16_t CP437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

efi::SimpleTextOutput* out;
efi::SimpleTextInput* in;

// The colours a clear leaves: the firmware's at start-up, without blinking.
uint8_t blank_colours;

// The cursor as a terminal would have it; column is COLUMNS while it waits
// at the row's end.
size_t row;
size_t column;

// The last row's 80th character, not yet on the screen; 0 if none.
char16_t held;

// The characters of this row not yet given to the firmware, written in one
// call when the cursor has to move or a key is waited for.
char16_t run[COLUMNS + 1];
size_t run_size;

void flush_run()
{
    if (run_size == 0)
        return;
    run[run_size] = u'\0';
    out->output_string(out, run);
    run_size = 0;
}

void place(size_t at_column, size_t at_row)
{
    flush_run();
    out->set_cursor_position(out, at_column, at_row);
}

// To the start of the next row, scrolling from the last.
void next_row()
{
    flush_run();
    if (row + 1 < ROWS) {
        ++row;
        place(0, row);
    } else if (held != u'\0') {
        // Written in the last cell of the last row, it scrolls the screen
        // and leaves the cursor at the start of the new last row.
        const char16_t last[2] = {held, u'\0'};
        held = u'\0';
        out->output_string(out, last);
    } else {
        out->output_string(out, u"\r\n");
    }
    column = 0;
}

void put(unsigned char c)
{
    if (column == COLUMNS)
        next_row();
    run[run_size++] = CP437[c];
    if (++column < COLUMNS)
        return;
    if (row + 1 == ROWS)
        held = run[--run_size];
    // The firmware has gone on to the next row: back to this one's end.
    place(COLUMNS - 1, row);
}

void erase(size_t n)
{
    flush_run();
    const size_t end = row * COLUMNS + column;
    const size_t start = end - std::min(n, end);
    // A held character is the last cell, the first taken back.
    if (n > 0)
        held = u'\0';
    // Blanks over the cells taken back, a row at a time, but never in the
    // last cell of the last row, which is only ever a held character.
    char16_t blanks[COLUMNS + 1];
    for (size_t at = start; at < end;) {
        const size_t r = at / COLUMNS;
        const size_t c = at % COLUMNS;
        size_t count = std::min(COLUMNS - c, end - at);
        at += count;
        if (r + 1 == ROWS && c + count == COLUMNS)
            --count;
        std::fill(blanks, blanks + count, u' ');
        blanks[count] = u'\0';
        out->set_cursor_position(out, c, r);
        out->output_string(out, blanks);
    }
    row = start / COLUMNS;
    column = start % COLUMNS;
    out->set_cursor_position(out, column, row);
}

size_t cursor_column()
{
    return column;
}

// The bell: the PC speaker's tone for 120 ms, then 40 ms of silence, so
// that bells in a row are heard one by one. A bell only joins the queue:
// the tones go on, by a timer of the firmware's, while the program writes
// and waits for keys.
constexpr std::uint64_t tone_time = 1200000;  // In units of 100 ns.
constexpr std::uint64_t gap_time = 400000;

enum class Sound : uint8_t { idle, tone, gap };

struct Bells {
    uint8_t waiting;
    Sound sound;
    // Signalled when the tone or the gap is over.
    efi::Event timer;
} bells;

void sound_for(Sound sound, std::uint64_t time)
{
    bells.sound = sound;
    efi::system->boot_services->set_timer(bells.timer, efi::TimerRelative, time);
}

void next_bell()
{
    if (bells.sound != Sound::idle || bells.waiting == 0)
        return;
    --bells.waiting;
    pc_speaker::on();
    sound_for(Sound::tone, tone_time);
}

// The timer has run out: the tone's end, or the next bell's start.
void timer_ran_out()
{
    if (bells.sound == Sound::tone) {
        pc_speaker::off();
        sound_for(Sound::gap, gap_time);
        return;
    }
    bells.sound = Sound::idle;
    next_bell();
}

// Moves the queue on, without waiting.
void sound_bells()
{
    while (bells.sound != Sound::idle
           && efi::system->boot_services->check_event(bells.timer) == efi::SUCCESS)
        timer_ran_out();
}

void ring()
{
    if (bells.waiting < 0xFF)
        ++bells.waiting;
    sound_bells();
    next_bell();
}

// The byte a typed character stands for in code page 437; '?' for one it
// does not have. Control characters and ASCII are their own bytes.
Key byte_of(char16_t c)
{
    if (c < 0x80)
        return c;
    for (size_t b = 0x80; b < 256; ++b)
        if (CP437[b] == c)
            return static_cast<Key>(b);
    return '?';
}

// A key that types nothing: the firmware's scan code, as the PC keyboard's.
Key key_of_scan(uint16_t scan)
{
    static constexpr struct {
        uint16_t scan;
        Key key;
    } scans[] = {
        {0x03, keys::right}, {0x04, keys::left}, {0x07, keys::insert}, {0x08, keys::del},
        {0x0B, keys::f1},    {0x0C, keys::f2},   {0x0D, keys::f3},     {0x0E, keys::f4},
        {0x0F, keys::f5},    {0x10, keys::f6},   {0x17, keys::escape},
    };
    for (const auto& entry : scans)
        if (entry.scan == scan)
            return entry.key;
    return 0;
}

// The next key the editor takes, waiting for it; keys it has no use for
// are passed over.
Key next_key()
{
    flush_run();
    for (;;) {
        sound_bells();
        // The key, or the bells' timer while they sound.
        efi::Event events[2] = {in->wait_for_key, bells.timer};
        std::uint64_t index;
        efi::system->boot_services->wait_for_event(bells.sound != Sound::idle ? 2 : 1, events,
                                                   &index);
        if (index == 1) {
            timer_ran_out();
            continue;
        }
        efi::InputKey key;
        if (in->read_key_stroke(in, &key) != efi::SUCCESS)
            continue;
        const Key k = key.unicode_char != u'\0' ? byte_of(key.unicode_char)
                                                : key_of_scan(key.scan_code);
        if (k != 0)
            return k;
    }
}

constexpr EchoScreen echo = {put, next_row, erase, cursor_column, ring};

LineEditor editor(echo, LINE_LIMIT);

} // namespace

void uefi_console_start()
{
    out = efi::system->con_out;
    in = efi::system->con_in;
    blank_colours = static_cast<uint8_t>(out->mode->attribute & 0x7F);
    // Mode 0 is the 80 by 25 that every firmware has.
    out->set_mode(out, 0);
    out->enable_cursor(out, 1);
    efi::system->boot_services->create_event(efi::EVT_TIMER, efi::TPL_APPLICATION, nullptr,
                                             nullptr, &bells.timer);
}

namespace platform {

bool is_screen()
{
    return true;
}

std::size_t read_input(unsigned char* block, std::size_t size)
{
    while (!editor.has_line_left())
        editor.take(next_key());
    return editor.hand_out(block, size);
}

bool write_output(const char* bytes, std::size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n')
            next_row();
        else if (c == '\a')
            ring();
        else
            put(c);
    }
    flush_run();
    sound_bells();
    return true;
}

std::size_t error_text(Error, char*, std::size_t)
{
    // The firmware's console does not fail in a way it tells.
    return 0;
}

void write_error_line(char* line, std::size_t size)
{
    // Never called, since nothing is reported; on the screen if it were.
    write_output(line, size);
    next_row();
}

void finish()
{
    // The last bells are heard out before the PC goes on.
    while (bells.sound != Sound::idle) {
        std::uint64_t index;
        efi::system->boot_services->wait_for_event(1, &bells.timer, &index);
        timer_ran_out();
    }
}

} // namespace platform

void platform::clear_screen()
{
    held = u'\0';
    run_size = 0;
    out->set_attribute(out, blank_colours);
    out->clear_screen(out);
    row = 0;
    column = 0;
}
