// The entry point the firmware calls, and the few functions of the C
// library that the compiler calls by itself.
#include <cstddef>

#include "efi.h"

int main();

namespace efi {
SystemTable* system;
}

// Returns when the program has said farewell. An error sends the firmware's
// boot manager on to its next boot option, the PC's own system, where
// success would show the boot manager's menu instead.
extern "C" efi::Status efi_main(efi::Handle, efi::SystemTable* table)
{
    efi::system = table;
    // The boot manager arms a watchdog that would reset the PC after five
    // minutes of the joke.
    table->boot_services->set_watchdog_timer(0, 0, 0, nullptr);
    uefi_console_start();
    main();
    return efi::ABORTED;
}

extern "C" {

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
