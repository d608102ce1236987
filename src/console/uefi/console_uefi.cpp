// The console on a PC booted by UEFI: the PC's text screen (text_screen.h),
// drawn by the program itself in the VGA's font and colours through the
// Graphics Output Protocol where the firmware has one (cell_picture.h), else
// by the firmware's text console; the keys through SimpleTextInput into
// DOS's line editing, and the PC speaker for the bell.
//
// Where the firmware also has a serial console (servers, virtual machines),
// the text goes there too. The firmware's ConOut would give it to every
// console at once, its graphics console among them, whose small text would
// then stand over the pixels: so beside the GOP, the text goes to each
// serial console's own text output, told by the UART in its device path,
// and ConOut is not written to.
//
// On a firmware's text screen, writing the last cell of the last row
// scrolls it, at once or at the next character, where a PC's does not: that
// cell is never written there, but once it has scrolled up.
#include "console.h"

#include <cstddef>
#include <cstdint>

#include "cell_picture.h"
// Made at build time from cp437.txt, which the page and the tests read too.
#include "cp437.h"
#include "efi.h"
#include "line_editor.h"
#include "pc_speaker.h"
#include "platform.h"
#include "text_screen.h"

namespace {

using std::size_t;
using std::uint16_t;
using std::uint64_t;
using std::uint8_t;

constexpr size_t COLUMNS = CellPicture::columns;
constexpr size_t ROWS = CellPicture::rows;
// As at DOS's prompt.
constexpr size_t LINE_LIMIT = 127;

efi::BootServices* boot()
{
    return efi::system->boot_services;
}

efi::SimpleTextInput* in;

// The colours a clear leaves: the firmware's at start-up, without blinking.
uint8_t blank_colours;

TextScreen screen;

// The bell: the PC speaker's tone for 120 ms, then 40 ms of silence, so
// that bells in a row are heard one by one. A bell only joins the queue:
// the tones go on, by a timer of the firmware's, while the program writes
// and waits for keys. Without the timer, bells are not heard.
constexpr uint64_t tone_time = 1200000; // In units of 100 ns.
constexpr uint64_t gap_time = 400000;

enum class Sound : uint8_t { idle, tone, gap };

struct Bells {
    uint8_t waiting;
    Sound sound;
    // Signalled when the tone or the gap is over.
    efi::Event timer;
} bells;

void sound_for(Sound sound, uint64_t time)
{
    bells.sound = sound;
    if (boot()->set_timer(bells.timer, efi::TimerRelative, time) == efi::SUCCESS)
        return;
    pc_speaker::off();
    bells.sound = Sound::idle;
    bells.waiting = 0;
}

void next_bell()
{
    if (bells.timer == nullptr)
        bells.waiting = 0;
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
    while (bells.sound != Sound::idle && boot()->check_event(bells.timer) == efi::SUCCESS)
        timer_ran_out();
}

void ring()
{
    if (bells.waiting < 0xFF)
        ++bells.waiting;
    sound_bells();
    next_bell();
}

// The pixels, where there is a GOP whose mode has room for them: drawn in
// the mode the firmware chose, the display's own.
efi::GraphicsOutput* gop;
CellPicture picture;

static_assert(sizeof(Pixel) == sizeof(efi::BltPixel) && offsetof(Pixel, red) ==
              offsetof(efi::BltPixel, red) && offsetof(Pixel, blue) == offsetof(efi::BltPixel, blue));

bool fill(Pixel colour, size_t x, size_t y, size_t width, size_t height)
{
    efi::BltPixel pixel = {colour.blue, colour.green, colour.red, 0};
    return gop->blt(gop, &pixel, efi::BltVideoFill, 0, 0, x, y, width, height, 0)
           == efi::SUCCESS;
}

bool copy(const Pixel* pixels, size_t x, size_t y, size_t width, size_t height)
{
    // Only read, though the call's type does not say so.
    return gop->blt(gop, reinterpret_cast<efi::BltPixel*>(const_cast<Pixel*>(pixels)),
                    efi::BltBufferToVideo, 0, 0, x, y, width, height, 0)
           == efi::SUCCESS;
}

// Read again at each check: a firmware may change it under the program.
CellPicture::Mode mode()
{
    const auto* info = gop->mode->info;
    if (info == nullptr)
        return {0, 0, gop->mode->mode};
    return {info->horizontal_resolution, info->vertical_resolution, gop->mode->mode};
}

constexpr CellPicture::Video video = {fill, copy, mode};

// The cursor blinks as the VGA's does: 16 frames on, 16 off, at 70 frames a
// second. Without the timer it stays on.
constexpr uint64_t blink_time = 2285714; // In units of 100 ns.

struct Blink {
    bool off;
    // Signalled at each change.
    efi::Event timer;
} blink;

void turn_cursor()
{
    blink.off = !blink.off;
    picture.check(video, screen);
    picture.cursor(video, screen, !blink.off);
    picture.check(video, screen);
}

// The firmware's text screens: ConOut without a GOP, the serial consoles
// beside one; each with the mode it was found in, given back at the end.
struct TextOutput {
    efi::SimpleTextOutput* out;
    std::int32_t mode;
};

constexpr size_t MAX_TEXT_OUTPUTS = 4;
TextOutput texts[MAX_TEXT_OUTPUTS];
size_t text_count;

// What they show, as they are all written alike; and the colours they
// write in.
Cell shown[ROWS][COLUMNS];
uint8_t attribute;

void add_text_output(efi::SimpleTextOutput* out)
{
    if (text_count < MAX_TEXT_OUTPUTS)
        texts[text_count++] = {out, out->mode->mode};
}

void set_colours(uint8_t colours)
{
    if (colours == attribute)
        return;
    attribute = colours;
    for (size_t i = 0; i < text_count; ++i)
        texts[i].out->set_attribute(texts[i].out, colours);
}

void text_at(size_t column, size_t row)
{
    for (size_t i = 0; i < text_count; ++i)
        texts[i].out->set_cursor_position(texts[i].out, column, row);
}

void text_string(const char16_t* text)
{
    for (size_t i = 0; i < text_count; ++i)
        texts[i].out->output_string(texts[i].out, text);
}

void blank_shown(size_t from_row)
{
    for (size_t r = from_row; r < ROWS; ++r)
        for (size_t c = 0; c < COLUMNS; ++c)
            shown[r][c] = {' ', attribute};
}

bool same(Cell a, Cell b)
{
    return a.character == b.character && a.colours == b.colours;
}

// The cells of a run that the firmware does not show yet, in as few calls
// as their colours allow.
void text_cells(size_t row, size_t column, size_t count)
{
    size_t end = column + count;
    if (row + 1 == ROWS && end == COLUMNS)
        --end;
    while (column < end && same(shown[row][column], screen.cell(row, column)))
        ++column;
    while (end > column && same(shown[row][end - 1], screen.cell(row, end - 1)))
        --end;
    if (column == end || text_count == 0)
        return;
    text_at(column, row);
    char16_t run[COLUMNS + 1];
    size_t n = 0;
    for (size_t c = column; c < end; ++c) {
        const Cell cell = screen.cell(row, c);
        if (cell.colours != attribute && n > 0) {
            run[n] = u'\0';
            text_string(run);
            n = 0;
        }
        set_colours(cell.colours);
        run[n++] = CP437[cell.character];
        shown[row][c] = cell;
    }
    run[n] = u'\0';
    text_string(run);
}

// Up by n rows, by a newline at the last row for each. The last cell of
// the last row, which the firmware never had, is now n rows up: written
// there, where it scrolls nothing.
void text_scroll(size_t n)
{
    const Cell there = shown[ROWS - 1][COLUMNS - 1];
    text_at(0, ROWS - 1);
    for (size_t i = 0; i < n; ++i)
        text_string(u"\r\n");
    for (size_t r = 0; r + n < ROWS; ++r)
        for (size_t c = 0; c < COLUMNS; ++c)
            shown[r][c] = shown[r + n][c];
    blank_shown(ROWS - n);
    shown[ROWS - 1 - n][COLUMNS - 1] = there;
    text_cells(ROWS - 1 - n, COLUMNS - 1, 1);
}

void scroll(size_t rows)
{
    if (gop)
        picture.scroll(video, screen, rows);
    text_scroll(rows);
}

void cells(size_t row, size_t column, size_t count)
{
    if (gop)
        picture.cells(video, screen, row, column, count);
    text_cells(row, column, count);
}

constexpr TextScreen::Display display = {scroll, cells};

// What changed, drawn, and the cursor where it is now.
void show()
{
    // Checked first for a mode changed meanwhile, then for what failed.
    if (gop)
        picture.check(video, screen);
    screen.draw(display);
    if (gop) {
        picture.cursor(video, screen, !blink.off);
        picture.check(video, screen);
    }
    text_at(screen.shown_column(), screen.row());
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

// The next key the editor takes, waiting for it, the cursor blinking and
// the bells sounding meanwhile; keys it has no use for are passed over.
Key next_key()
{
    show();
    for (;;) {
        sound_bells();
        // The key, or a timer: the cursor's, and the bells' while they sound.
        constexpr size_t none = 3;
        efi::Event events[3] = {in->wait_for_key};
        size_t count = 1;
        const size_t blink_at = blink.timer ? count++ : none;
        if (blink_at != none)
            events[blink_at] = blink.timer;
        const size_t bell_at = bells.sound != Sound::idle ? count++ : none;
        if (bell_at != none)
            events[bell_at] = bells.timer;
        efi::Uintn index = none;
        const bool waited = boot()->wait_for_event(count, events, &index) == efi::SUCCESS;
        // Without a wait, each is looked at instead.
        if (!waited)
            sound_bells();
        if (waited && index == bell_at) {
            timer_ran_out();
            continue;
        }
        if (blink_at != none
            && (waited ? index == blink_at
                       : boot()->check_event(blink.timer) == efi::SUCCESS)) {
            turn_cursor();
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

LineEditor editor(screen, ring, LINE_LIMIT);

// The display, if there is one to draw on: the console's own, else the
// first the firmware has.
void find_display()
{
    void* found = nullptr;
    if (boot()->handle_protocol(efi::system->console_out_handle, &efi::GRAPHICS_OUTPUT_GUID,
                                &found) != efi::SUCCESS
        && boot()->locate_protocol(&efi::GRAPHICS_OUTPUT_GUID, nullptr, &found) != efi::SUCCESS)
        return;
    gop = static_cast<efi::GraphicsOutput*>(found);
    if (gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr
        || !picture.fit(video))
        gop = nullptr;
}

// True if the path goes through a serial port.
bool through_uart(const efi::DevicePath* node)
{
    // A path of more nodes than any device has is taken for a broken one.
    for (size_t i = 0; i < 64 && node->type != efi::END_DEVICE_PATH; ++i) {
        if (node->type == efi::MESSAGING_DEVICE_PATH && node->sub_type == efi::MSG_UART_DP)
            return true;
        const size_t length = node->length[0] | node->length[1] << 8;
        if (length < sizeof *node)
            return false;
        node = reinterpret_cast<const efi::DevicePath*>(reinterpret_cast<const uint8_t*>(node)
                                                        + length);
    }
    return false;
}

// Among the firmware's text outputs, however many: their handles in its
// pool, of the size it asks.
void find_serial_consoles()
{
    efi::Uintn size = 0;
    if (boot()->locate_handle(efi::BY_PROTOCOL, &efi::SIMPLE_TEXT_OUTPUT_GUID, nullptr, &size,
                              nullptr) != efi::BUFFER_TOO_SMALL)
        return;
    const efi::Pool pool(size);
    auto* const handles = static_cast<efi::Handle*>(pool.bytes());
    if (handles == nullptr
        || boot()->locate_handle(efi::BY_PROTOCOL, &efi::SIMPLE_TEXT_OUTPUT_GUID, nullptr, &size,
                                 handles) != efi::SUCCESS)
        return;
    for (size_t i = 0; i < size / sizeof handles[0]; ++i) {
        void* path;
        void* out;
        if (boot()->handle_protocol(handles[i], &efi::DEVICE_PATH_GUID, &path) == efi::SUCCESS
            && through_uart(static_cast<const efi::DevicePath*>(path))
            && boot()->handle_protocol(handles[i], &efi::SIMPLE_TEXT_OUTPUT_GUID, &out)
                   == efi::SUCCESS)
            add_text_output(static_cast<efi::SimpleTextOutput*>(out));
    }
}

efi::Event timer_event()
{
    efi::Event event;
    if (boot()->create_event(efi::EVT_TIMER, efi::TPL_APPLICATION, nullptr, nullptr, &event)
        != efi::SUCCESS)
        return nullptr;
    return event;
}

void close(efi::Event& event)
{
    if (event != nullptr)
        boot()->close_event(event);
    event = nullptr;
}

// How long the last screen stays, the farewell on it, before what was drawn
// is cleared and the PC goes on: a clear at once would leave it unseen.
constexpr uint64_t farewell_time = 20000000; // In units of 100 ns.

void hold_last_screen()
{
    efi::Event timer = timer_event();
    if (timer && boot()->set_timer(timer, efi::TimerRelative, farewell_time) == efi::SUCCESS) {
        for (;;) {
            efi::Event events[2] = {timer, blink.timer};
            efi::Uintn index;
            if (boot()->wait_for_event(blink.timer ? 2 : 1, events, &index) != efi::SUCCESS
                || index == 0)
                break;
            turn_cursor();
        }
    }
    close(timer);
}

} // namespace

void uefi_console_start()
{
    in = efi::system->con_in;
    efi::SimpleTextOutput* out = efi::system->con_out;
    blank_colours = static_cast<uint8_t>(out->mode->attribute & 0x7F);
    screen.start(ROWS, COLUMNS, blank_colours);
    find_display();
    if (gop)
        find_serial_consoles();
    else
        add_text_output(out);
    // Mode 0 is the 80 by 25 that every firmware has; setting it clears.
    attribute = blank_colours;
    for (size_t i = 0; i < text_count; ++i) {
        texts[i].out->set_attribute(texts[i].out, blank_colours);
        texts[i].out->set_mode(texts[i].out, 0);
        texts[i].out->enable_cursor(texts[i].out, 1);
    }
    blank_shown(0);
    if (gop) {
        picture.clear(video, blank_colours);
        blink.timer = timer_event();
        if (blink.timer
            && boot()->set_timer(blink.timer, efi::TimerPeriodic, blink_time) != efi::SUCCESS)
            close(blink.timer);
    }
    bells.timer = timer_event();
}

void uefi_console_end()
{
    bool clears = gop != nullptr;
    for (size_t i = 0; i < text_count; ++i)
        clears = clears || texts[i].out->mode->mode != texts[i].mode;
    if (clears)
        hold_last_screen();
    close(blink.timer);
    close(bells.timer);
    if (gop)
        picture.clear(video, 0x00);
    // Each text screen in the mode it was found in, which clears it.
    for (size_t i = 0; i < text_count; ++i)
        if (texts[i].out->mode->mode != texts[i].mode)
            texts[i].out->set_mode(texts[i].out, static_cast<efi::Uintn>(texts[i].mode));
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

// Apart from the BIOS's, which finds its screen first; this one is set up before main.
bool write_output(const char* bytes, std::size_t size)
{
    screen.write(bytes, size, ring);
    show();
    sound_bells();
    return true;
}

void finish()
{
    // The last bells are heard out before the PC goes on.
    while (bells.sound != Sound::idle) {
        efi::Uintn index;
        if (boot()->wait_for_event(1, &bells.timer, &index) == efi::SUCCESS)
            timer_ran_out();
        else
            sound_bells();
    }
}

} // namespace platform

void platform::clear_screen()
{
    screen.clear(blank_colours);
    // The firmware's own clear, rather than 2,000 blanks.
    set_colours(blank_colours);
    for (size_t i = 0; i < text_count; ++i)
        texts[i].out->clear_screen(texts[i].out);
    blank_shown(0);
    show();
}
