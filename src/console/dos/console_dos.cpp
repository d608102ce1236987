// The console on DOS: DOS's own calls on the standard handles, and the
// screen cleared through the BIOS, in the colours found at start-up.
//
// The program is a .COM: code, data and stack in one 64 KiB segment, which
// CS, DS, ES and SS all name, so a near pointer is an offset into it.
#include "console.h"

#include <cstdint>

#include "crlf.h"
#include "interrupt.h"
#include "platform.h"

namespace {

using std::uint16_t;
using std::uint8_t;

// The handles DOS opens for every program.
constexpr uint16_t STDIN = 0;
constexpr uint16_t STDOUT = 1;
constexpr uint16_t STDERR = 2;
// What DOS says, in a short count, when a disk is full.
constexpr platform::Error DISK_FULL = 39;

using dos::bios_byte;
namespace bios_data = dos::bios_data;

// int 21h AH=3Fh or 40h, read or write: the count done, or the error code
// with carry set.
bool dos_transfer(uint8_t function, uint16_t handle, void* bytes, uint16_t count,
                  uint16_t& result)
{
    dos::Regs r{static_cast<uint16_t>(function << 8), handle, count, dos::offset(bytes)};
    const bool done = dos::dos_call(r);
    result = r.ax;
    return done;
}

// The colours of a cleared screen: those of the cell under the cursor when
// the program started, without the blink bit. 0 until found.
uint8_t blank_colours;
bool colours_found;

void find_colours()
{
    // int 10h AH=08h: the character and attribute at the cursor of page BH,
    // the active one.
    const dos::Regs cell =
        dos::bios_video({0x0800, static_cast<uint16_t>(bios_byte(bios_data::ACTIVE_PAGE) << 8)});
    blank_colours = static_cast<uint8_t>((cell.ax >> 8) & 0x7F);
    colours_found = true;
}

// Writes size bytes to handle; 0, or why not all of them went.
platform::Error write_all(uint16_t handle, const char* bytes, uint16_t size)
{
    uint16_t done;
    if (!dos_transfer(0x40, handle, const_cast<char*>(bytes), size, done))
        return done;
    // A short count is a full disk.
    return done == size ? 0 : DISK_FULL;
}

} // namespace

namespace platform {

bool is_screen()
{
    // AX=4400h: the handle's device word: bit 7 for a device, bit 1 for the
    // console's output.
    dos::Regs r{0x4400, STDOUT};
    return dos::dos_call(r) && (r.dx & 0x82) == 0x82;
}

std::size_t read_input(unsigned char* block, std::size_t size)
{
    uint16_t got;
    if (!dos_transfer(0x3F, STDIN, block, static_cast<uint16_t>(size), got)) {
        report("read", got);
        return 0;
    }
    return got;
}

bool write_output(const char* bytes, std::size_t size)
{
    // A piece at a time through a buffer on the stack, which is small.
    return write_crlf<512>(bytes, size, [](const char* piece, std::size_t len) {
        if (const Error err = write_all(STDOUT, piece, static_cast<uint16_t>(len))) {
            report("write", err);
            return false;
        }
        return true;
    });
}

std::size_t error_text(Error err, char* text, std::size_t room)
{
    // DOS has no texts of its own for its codes: these are its manuals'.
    static constexpr struct {
        Error code;
        const char* text;
    } texts[] = {
        {1, "Invalid function"},
        {2, "File not found"},
        {3, "Path not found"},
        {4, "Too many open files"},
        {5, "Access denied"},
        {6, "Invalid handle"},
        {19, "Write-protected disk"},
        {21, "Drive not ready"},
        {29, "Write fault"},
        {30, "Read fault"},
        {DISK_FULL, "Disk full"},
    };
    for (const auto& entry : texts) {
        if (entry.code != err)
            continue;
        std::size_t n = 0;
        while (entry.text[n] != '\0' && n < room) {
            text[n] = entry.text[n];
            ++n;
        }
        return n;
    }
    return 0;
}

void write_error_line(char* line, std::size_t size)
{
    line[size++] = '\r';
    line[size++] = '\n';
    write_all(STDERR, line, static_cast<uint16_t>(size));
}

void finish()
{
    // The status goes to DOS from the start-up code.
}

} // namespace platform

void platform::clear_screen()
{
    if (!colours_found)
        find_colours();
    // The whole screen of the current mode scrolled blank (int 10h AH=06h,
    // AL=0), then the cursor to the top-left cell of the active page.
    // The last row's number (EGA and later; 24 before), and the columns
    // (a word, whose low byte is enough).
    const uint16_t last_row = bios_byte(bios_data::LAST_ROW);
    const uint16_t last = static_cast<uint16_t>(((last_row ? last_row : 24) << 8)
                                                | (bios_byte(bios_data::COLUMNS) - 1));
    dos::bios_video({0x0600, static_cast<uint16_t>(blank_colours << 8), 0, last});
    dos::bios_video({0x0200, static_cast<uint16_t>(bios_byte(bios_data::ACTIVE_PAGE) << 8), 0, 0});
}
