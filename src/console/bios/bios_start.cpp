// The boot code, what the program needs before and after main, and the few
// functions of the C library that the compiler calls by itself.
#include <cstddef>

int main();

// The BIOS loads sector 0 at 0000:7C00h, with the drive it booted from in
// DL, and nothing else promised: some jump there as 07C0:0000h, the stack
// is the BIOS's own. The boot code names segment 07C0h in CS (by a far
// jump), DS, ES and SS, puts the stack at the segment's top, and reads the
// program's sectors one at a time to offset 200h on: by CHS, counted on
// through the drive's own geometry (int 13h AH=08h), so that the same
// sectors load from a hard disk, a USB stick and a floppy, one sector
// never crossing a track or a 64 KiB boundary. A read is tried three
// times, with a reset between. If the drive cannot tell its geometry or a
// sector cannot be read, it says so and hands the PC to its next boot
// device (int 18h). ES:DI is 0000:0000 for AH=08h, against BIOSes that
// read it.
asm(R"(
    .section .boot, "ax"
    .globl _boot
_boot:
    cli
    movw $0x07c0, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    xorw %sp, %sp
    ljmp $0x07c0, $1f
1:
    sti
    cld
    movb %dl, boot_drive
    xorw %di, %di
    movw %di, %es
    movb $0x08, %ah
    int $0x13
    pushw %ds
    popw %es
    jc load_failed
    andb $0x3f, %cl
    jz load_failed
    movb %cl, last_sector
    movb %dh, last_head
    movb boot_drive, %dl
    movw $0x0001, %cx
    xorb %dh, %dh
    movw $0x200, %bx
    movw $__program_sectors, %si
next_sector:
    incb %cl
    cmpb last_sector, %cl
    jbe 2f
    movb $1, %cl
    incb %dh
    cmpb last_head, %dh
    jbe 2f
    xorb %dh, %dh
    incb %ch
2:
    movw $3, %di
3:
    movw $0x0201, %ax
    pushaw
    int $0x13
    popaw
    jnc 4f
    xorb %ah, %ah
    pushaw
    int $0x13
    popaw
    decw %di
    jnz 3b
    jmp load_failed
4:
    addw $0x200, %bx
    decw %si
    jnz next_sector
    jmp _start

load_failed:
    movw $load_error, %si
5:
    lodsb
    testb %al, %al
    jz 6f
    movb $0x0e, %ah
    movw $0x0007, %bx
    int $0x10
    jmp 5b
6:
    int $0x18
7:
    hlt
    jmp 7b

load_error:
    .asciz "prankshell: start error: Read fault\r\n"
boot_drive:
    .byte 0
last_sector:
    .byte 0
last_head:
    .byte 0
)");

// The program, once loaded: the upper halves of the 32-bit registers are
// whatever the BIOS left, and the code addresses through ESP, so the stack
// starts afresh at the segment's top with them clear. .bss is zeroed and
// static constructors run, then main. When it has returned, all its output
// shown, the PC goes on to its next boot device; should a BIOS come back
// from int 18h, the program stops there.
asm(R"(
    .section .text.start, "ax"
    .globl _start
_start:
    xorl %esp, %esp
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    movl $__init_array_start, %esi
1:
    cmpl $__init_array_end, %esi
    jae 2f
    calll *(%esi)
    addl $4, %esi
    jmp 1b
2:
    calll prankshell_start
    int $0x18
3:
    hlt
    jmp 3b
)");

extern "C" {

// main, by a name the start-up code can call: freestanding, main is an
// ordinary C++ function.
int prankshell_start()
{
    return main();
}

void* memcpy(void* to, const void* from, std::size_t n)
{
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    while (n--)
        *d++ = *s++;
    return to;
}

void* memmove(void* to, const void* from, std::size_t n)
{
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (d < s)
        return memcpy(to, from, n);
    while (n--)
        d[n] = s[n];
    return to;
}

void* memset(void* to, int c, std::size_t n)
{
    auto* d = static_cast<unsigned char*>(to);
    while (n--)
        *d++ = static_cast<unsigned char>(c);
    return to;
}

int memcmp(const void* a, const void* b, std::size_t n)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y)
            return *x < *y ? -1 : 1;
    return 0;
}

std::size_t strlen(const char* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // extern "C"
