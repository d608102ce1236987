// DOS's and the BIOS's calls, and memory outside the program's segment, for
// the DOS program and the tests' own DOS programs alike.
//
// DOS and the BIOS keep the 16-bit registers they do not answer in, but
// say nothing of the upper halves of the 32-bit ones, which a resident
// program may change too; some BIOSes change BP as well. So every register
// a call is given is an output too, and the rest but EBP are named as
// changed: the compiler keeps nothing in any of them across the call. EBP,
// which the compiler may need for itself, is saved around it.
#pragma once

#include <cstdint>

namespace dos {

// AX, BX, CX and DX, given and as the call left them. A pointer goes in as
// its offset in the segment, which CS, DS, ES and SS all name.
struct Regs {
    std::uint16_t ax, bx = 0, cx = 0, dx = 0;
};

// int N with r; false, with the error code in AX, if the call set carry.
template <std::uint8_t N>
[[gnu::always_inline]] inline bool interrupt(Regs& r)
{
    bool failed;
    asm volatile("pushl %%ebp\n\tint %[n]\n\tpopl %%ebp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
                 : [n] "i"(N)
                 : "esi", "edi", "memory");
    return !failed;
}

// int 21h, DOS's calls.
[[gnu::always_inline]] inline bool dos_call(Regs& r) { return interrupt<0x21>(r); }

// int 21h with ES set to segment for the call, as DOS's calls on a block of
// memory take it.
inline bool dos_call(Regs& r, std::uint16_t segment)
{
    bool failed;
    asm volatile("pushl %%ebp\n\tpushw %%es\n\tmovw %%si, %%es\n\t"
                 "int $0x21\n\tpopw %%es\n\tpopl %%ebp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed), "+S"(segment)
                 :
                 : "edi", "memory");
    return !failed;
}

// int 10h, the BIOS's screen: the registers it gave back.
[[gnu::always_inline]] inline Regs bios_video(Regs r)
{
    interrupt<0x10>(r);
    return r;
}

inline std::uint16_t offset(const void* p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A byte of memory at segment:at, read through FS, which the compiler
// leaves alone.
inline std::uint8_t far_byte(std::uint16_t segment, std::uint16_t at)
{
    std::uint8_t value;
    asm volatile("movw %[segment], %%fs\n\tmovb %%fs:(%[at]), %[value]"
                 : [value] "=q"(value)
                 : [segment] "r"(segment), [at] "b"(at));
    return value;
}

inline std::uint16_t far_word(std::uint16_t segment, std::uint16_t at)
{
    return static_cast<std::uint16_t>(
        far_byte(segment, at) | far_byte(segment, static_cast<std::uint16_t>(at + 1)) << 8);
}

// The BIOS data area: what the BIOS keeps of the screen.
namespace bios_data {
constexpr std::uint16_t SEGMENT = 0x40;
constexpr std::uint16_t COLUMNS = 0x4A;     // word: columns of the mode
constexpr std::uint16_t PAGE_BYTES = 0x4C;  // word: bytes of one page
constexpr std::uint16_t ACTIVE_PAGE = 0x62; // byte
constexpr std::uint16_t LAST_ROW = 0x84;    // byte: rows less 1, on EGA and later; 0 before
} // namespace bios_data

inline std::uint8_t bios_byte(std::uint16_t at) { return far_byte(bios_data::SEGMENT, at); }
inline std::uint16_t bios_word(std::uint16_t at) { return far_word(bios_data::SEGMENT, at); }

} // namespace dos
