// Test helper: gives the cell under the cursor the attribute 9Eh, yellow on
// blue with the blink bit set, as a program run before prankshell might
// leave it.
#include "interrupt.h"

int main()
{
    // int 10h AH=09h: a blank in attribute BL, once, at the cursor of page 0.
    dos::bios_video({0x0920, 0x009E, 1});
    return 0;
}
