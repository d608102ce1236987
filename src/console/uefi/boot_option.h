// For UEFI: what a Boot#### variable's bytes say, for the hand-over at EXIT.
// Nothing here calls the firmware: the tests give bytes of their own.
#pragma once

#include <cstddef>
#include <cstdint>

// True if the option, its variable's size bytes, starts a system of the
// PC's own: in use, shown, not an application; its first path parses, node
// by node, to its end node within the paths' length; and it goes through
// neither a network nor the firmware's own volume (its shell, its menus).
bool starts_a_system(const std::uint8_t* option, std::size_t size);
