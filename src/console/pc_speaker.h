// For the BIOS and UEFI, which have the PC to themselves: the PC speaker,
// the timer's channel 2 as an 800 Hz square wave, let through to the
// speaker by port 61h. How long a bell lasts is the platform's, by its own
// clock.
#pragma once

#include <cstdint>

namespace pc_speaker {

inline void out(std::uint16_t port, std::uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t in(std::uint16_t port)
{
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void on()
{
    constexpr std::uint16_t divisor = 1193182 / 800;
    // Channel 2, low byte then high, mode 3 (square wave), binary.
    out(0x43, 0xB6);
    out(0x42, static_cast<std::uint8_t>(divisor));
    out(0x42, static_cast<std::uint8_t>(divisor >> 8));
    out(0x61, static_cast<std::uint8_t>(in(0x61) | 3));
}

inline void off()
{
    out(0x61, static_cast<std::uint8_t>(in(0x61) & ~3));
}

} // namespace pc_speaker
