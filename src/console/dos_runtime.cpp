// What a freestanding .COM needs before and around main, and the few
// functions of the C library that the compiler calls by itself.
#include <cstddef>

int main();

// DOS starts a .COM at offset 100h with every segment register on its one
// segment. It gives it a block of memory that may be smaller than the
// segment: the word at offset 2 of the PSP names the segment past it. If
// the image, .bss and a reserve for the stack do not fit in the block, the
// program says so on handle 2 and ends with status 1, having written
// nothing outside its image. Otherwise the stack starts at the block's end
// (the segment's top if the block is larger), wherever DOS put SP. The
// upper halves of ESP and of the other 32-bit registers are whatever the
// parent left: the code addresses through ESP, so its top half is cleared.
// Then .bss is zeroed, main runs, and its status goes back to DOS, where IF
// ERRORLEVEL sees it.
asm(R"(
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    movw 2, %ax
    movw %cs, %dx
    subw %dx, %ax
    cmpw $0x1000, %ax
    jb 1f
    movw $0x1000, %ax
1:
    cmpw $__paragraphs_needed, %ax
    jb 2f
    shlw $4, %ax
    movw %ax, %sp
    movzwl %sp, %esp
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    calll prankshell_start
    movb $0x4c, %ah
    int $0x21
2:
    movw $0x4000, %ax
    movw $2, %bx
    movw $3f - 4f, %cx
    movw $4f, %dx
    int $0x21
    movw $0x4c01, %ax
    int $0x21
4:
    .ascii "prankshell: start error: Insufficient memory\015\012"
3:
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
