// What a freestanding .COM needs before and around main, and the few
// functions of the C library that the compiler calls by itself.
#include <cstddef>

int main();

// DOS starts a .COM at offset 100h with every segment register on its one
// segment and SP at its top. The upper halves of ESP and of the other
// 32-bit registers are whatever they were: the code addresses through ESP,
// so its top half is cleared. Then .bss is zeroed, main runs, and its
// status goes back to DOS, where IF ERRORLEVEL sees it.
asm(R"(
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    calll prankshell_start
    movb $0x4c, %ah
    int $0x21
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
