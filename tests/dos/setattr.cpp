// Test helper: gives the cell under the cursor the attribute 9Eh, yellow on
// blue with the blink bit set, as a program run before prankshell might
// leave it.
int main()
{
    // int 10h AH=09h: a blank in attribute BL, once, at the cursor of page 0.
    asm volatile("int $0x10" : : "a"(0x0920), "b"(0x009E), "c"(1) : "dx", "si", "di", "memory");
    return 0;
}
