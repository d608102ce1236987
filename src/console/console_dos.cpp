// The console on DOS: DOS's own calls on the standard handles, and the
// screen cleared through the BIOS, in the colours found at start-up.
//
// The program is a .COM: code, data and stack in one 64 KiB segment, which
// CS, DS, ES and SS all name, so a near pointer is an offset into it.
#include "console.h"

#include <cstdint>

#include "crlf.h"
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

// DOS and the BIOS keep the 16-bit registers they do not answer in, but
// say nothing of the upper halves of the 32-bit ones, which a resident
// program may change too; some BIOSes change BP as well. So every register
// an int 21h or int 10h is given is an output too, and the rest but EBP are
// named as changed: the compiler keeps nothing in any of them across the
// call. EBP, which the compiler may need for itself, is saved around it.

// int 21h AH=3Fh or 40h, read or write: the count done, or the error code
// with carry set.
bool dos_transfer(uint8_t function, uint16_t handle, void* bytes, uint16_t count,
                  uint16_t& result)
{
    uint16_t ax = static_cast<uint16_t>(function << 8);
    bool failed;
    asm volatile("pushl %%ebp\n\tint $0x21\n\tpopl %%ebp"
                 : "+a"(ax), "=@ccc"(failed), "+b"(handle), "+c"(count), "+d"(bytes)
                 :
                 : "esi", "edi", "memory");
    result = ax;
    return !failed;
}

// The BIOS data area, at segment 40h, read through FS, which nothing else
// here uses.
uint8_t bios_byte(uint16_t offset)
{
    uint8_t value;
    asm volatile("movw $0x40, %%ax\n\t"
                 "movw %%ax, %%fs\n\t"
                 "movb %%fs:(%%bx), %%al"
                 : "=a"(value)
                 : "b"(offset));
    return value;
}

// The colours of a cleared screen: those of the cell under the cursor when
// the program started, without the blink bit. 0 until found.
uint8_t blank_colours;
bool colours_found;

void find_colours()
{
    // int 10h AH=08h: the character and attribute at the cursor of page BH,
    // the active one.
    uint16_t ax = 0x0800;
    uint16_t page = static_cast<uint16_t>(bios_byte(0x62) << 8);
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(page)
                 :
                 : "ecx", "edx", "esi", "edi", "memory");
    blank_colours = static_cast<uint8_t>((ax >> 8) & 0x7F);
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
    uint16_t ax = 0x4400;
    uint16_t dx;
    uint16_t handle = STDOUT;
    bool failed;
    asm volatile("pushl %%ebp\n\tint $0x21\n\tpopl %%ebp"
                 : "+a"(ax), "=d"(dx), "=@ccc"(failed), "+b"(handle)
                 :
                 : "ecx", "esi", "edi", "memory");
    return !failed && (dx & 0x82) == 0x82;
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
    // The last row's number (EGA and later; 24 before), and the columns.
    const uint16_t last_row = bios_byte(0x84);
    const uint16_t last = static_cast<uint16_t>(((last_row ? last_row : 24) << 8)
                                                | (bios_byte(0x4A) - 1));
    uint16_t ax = 0x0600;
    uint16_t bx = static_cast<uint16_t>(blank_colours << 8);
    uint16_t cx = 0;
    uint16_t dx = last;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "esi", "edi", "memory");
    ax = 0x0200;
    bx = static_cast<uint16_t>(bios_byte(0x62) << 8);
    dx = 0;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+d"(dx)
                 :
                 : "ecx", "esi", "edi", "memory");
}
