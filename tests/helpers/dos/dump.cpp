// Test helper: writes the text screen's 80 by 25 cells, each a character
// byte and an attribute byte, from video memory at B800:0000 to SCREEN.BIN.
#include <cstdint>

#include "interrupt.h"

namespace {

unsigned char cells[80 * 25 * 2];

} // namespace

int main()
{
    for (std::uint16_t i = 0; i < sizeof cells; ++i)
        cells[i] = dos::far_byte(0xB800, i);
    // Create SCREEN.BIN (AH=3Ch), write it (40h), close it (3Eh).
    static const char name[] = "SCREEN.BIN";
    dos::Regs create{0x3C00, 0, 0, dos::offset(name)};
    dos::dos_call(create);
    dos::Regs write{0x4000, create.ax, sizeof cells, dos::offset(cells)};
    dos::dos_call(write);
    dos::Regs close{0x3E00, create.ax};
    dos::dos_call(close);
    return 0;
}
