// Test helper: writes the text screen's 80 by 25 cells, each a character
// byte and an attribute byte, from video memory at B800:0000 to SCREEN.BIN.
#include <cstdint>

namespace {

// Copies n bytes from B800:from to to, through FS.
void from_video(unsigned char* to, std::uint16_t from, std::uint16_t n)
{
    asm volatile("movw $0xB800, %%ax\n\t"
                 "movw %%ax, %%fs\n"
                 "1:\n\t"
                 "movb %%fs:(%%bx), %%al\n\t"
                 "movb %%al, (%%di)\n\t"
                 "incw %%bx\n\t"
                 "incw %%di\n\t"
                 "loop 1b"
                 : "+b"(from), "+D"(to), "+c"(n)
                 :
                 : "ax", "memory");
}

unsigned char cells[80 * 25 * 2];

} // namespace

int main()
{
    from_video(cells, 0, sizeof cells);
    // Create SCREEN.BIN (AH=3Ch), write it (40h), close it (3Eh).
    static const char name[] = "SCREEN.BIN";
    std::uint16_t ax = 0x3C00;
    asm volatile("int $0x21" : "+a"(ax) : "c"(0), "d"(name) : "memory");
    const std::uint16_t handle = ax;
    ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle), "c"(sizeof cells), "d"(cells) : "memory");
    ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory");
    return 0;
}
