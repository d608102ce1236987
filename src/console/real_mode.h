// For DOS and the BIOS, whose programs run in real mode (and the tests' own
// DOS programs): the calls by interrupt, and memory outside the program's
// segment.
//
// The BIOS and DOS keep the 16-bit registers they do not answer in, but
// say nothing of the upper halves of the 32-bit ones, which a resident
// program or a handler hooked before them may change too; some BIOSes
// change BP as well. So every register a call is given is an output too,
// and the rest but EBP are named as changed: the compiler keeps nothing in
// any of them across the call. EBP, which the compiler may need for
// itself, is saved around it.
#pragma once

#include <cstdint>

namespace real_mode {

// AX, BX, CX and DX, given and as the call left them. A pointer goes in as
// its offset in the segment, which CS, DS, ES and SS all name.
struct Regs {
    std::uint16_t ax, bx = 0, cx = 0, dx = 0;
};

// The one way in: EBP saved around the interrupt, AX to DX given and
// taken back, ESI and EDI named as changed.
#define REAL_MODE_INT(n) "pushl %%ebp\n\tint $" #n "\n\tpopl %%ebp"
#define REAL_MODE_REGS(r) "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
#define REAL_MODE_CHANGED "esi", "edi", "memory"

// int N with r; false, with the error code in AX, if the call set carry.
template <std::uint8_t N>
[[gnu::always_inline]] inline bool interrupt(Regs& r)
{
    bool failed;
    asm volatile(REAL_MODE_INT(%c[n]) : REAL_MODE_REGS(r), "=@ccc"(failed)
                 : [n] "i"(N) : REAL_MODE_CHANGED);
    return !failed;
}

// int N with r, for a call that answers in the zero flag: true if the call
// set it.
template <std::uint8_t N>
[[gnu::always_inline]] inline bool interrupt_sets_zero(Regs& r)
{
    bool zero;
    asm volatile(REAL_MODE_INT(%c[n]) : REAL_MODE_REGS(r), "=@ccz"(zero)
                 : [n] "i"(N) : REAL_MODE_CHANGED);
    return zero;
}

// int 10h, the BIOS's screen: the registers it gave back. It answers in no
// flag, and a flag asked for and not used still costs a register.
[[gnu::always_inline]] inline Regs bios_video(Regs r)
{
    asm volatile(REAL_MODE_INT(0x10) : REAL_MODE_REGS(r) : : REAL_MODE_CHANGED);
    return r;
}

inline std::uint16_t offset(const void* p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A byte or word of memory at segment:at, read through FS, which the
// compiler leaves alone. A word is read at once, so that one a handler
// changes (the clock's ticks) is never half old, half new.
template <typename T>
inline T far_read(std::uint16_t segment, std::uint16_t at)
{
    T value;
    asm volatile("movw %[segment], %%fs\n\tmov %%fs:(%[at]), %[value]"
                 : [value] "=q"(value)
                 : [segment] "r"(segment), [at] "b"(at));
    return value;
}

inline std::uint8_t far_byte(std::uint16_t segment, std::uint16_t at)
{
    return far_read<std::uint8_t>(segment, at);
}

inline std::uint16_t far_word(std::uint16_t segment, std::uint16_t at)
{
    return far_read<std::uint16_t>(segment, at);
}

// The BIOS data area: what the BIOS keeps of the screen and the clock.
namespace bios_data {
constexpr std::uint16_t SEGMENT = 0x40;
constexpr std::uint16_t COLUMNS = 0x4A;     // word: columns of the mode
constexpr std::uint16_t PAGE_BYTES = 0x4C;  // word: bytes of one page
constexpr std::uint16_t ACTIVE_PAGE = 0x62; // byte
constexpr std::uint16_t TICKS = 0x6C;       // dword: the clock's ticks, 18.2 a second
constexpr std::uint16_t LAST_ROW = 0x84;    // byte: rows less 1, on EGA and later; 0 before
} // namespace bios_data

inline std::uint8_t bios_byte(std::uint16_t at) { return far_byte(bios_data::SEGMENT, at); }
inline std::uint16_t bios_word(std::uint16_t at) { return far_word(bios_data::SEGMENT, at); }

} // namespace real_mode
