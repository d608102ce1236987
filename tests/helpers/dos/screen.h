// For the tests' DOS programs: the text screen at the mode's own width and
// height, as the BIOS data area has them, and a page of it written to a
// file: a byte of columns, a byte of rows, then each cell's character and
// attribute, row by row.
#pragma once

#include <cstdint>

#include "interrupt.h"

namespace screen {

using std::uint16_t;
namespace bios_data = dos::bios_data;

inline uint16_t columns() { return dos::bios_byte(bios_data::COLUMNS); }
inline uint16_t rows() { return static_cast<uint16_t>(dos::bios_byte(bios_data::LAST_ROW) + 1); }
inline uint16_t page_start(uint16_t page)
{
    return static_cast<uint16_t>(page * dos::bios_word(bios_data::PAGE_BYTES));
}

// Writes n bytes from segment:at to handle (int 21h AH=40h, with DS set
// to segment for the call, as ESI carries it in).
inline void write_far(uint16_t handle, uint16_t segment, uint16_t at, uint16_t n)
{
    uint16_t ax = 0x4000;
    asm volatile("pushl %%ebp\n\tpushw %%ds\n\tmovw %%si, %%ds\n\t"
                 "int $0x21\n\tpopw %%ds\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(handle), "+c"(n), "+d"(at), "+S"(segment)
                 :
                 : "edi", "memory");
}

// Straight from video memory: a copy would take a helper's .bss as much
// again, up to 132 by 60 cells of 2 bytes.
inline void write_page(const char* name, uint16_t page)
{
    const unsigned char size[2] = {static_cast<unsigned char>(columns()),
                                   static_cast<unsigned char>(rows())};
    // Create the file (AH=3Ch), write it (40h), close it (3Eh).
    dos::Regs create{0x3C00, 0, 0, dos::offset(name)};
    dos::dos_call(create);
    dos::Regs write{0x4000, create.ax, sizeof size, dos::offset(size)};
    dos::dos_call(write);
    write_far(create.ax, 0xB800, page_start(page), static_cast<uint16_t>(2 * size[0] * size[1]));
    dos::Regs close{0x3E00, create.ax};
    dos::dos_call(close);
}

} // namespace screen
