#include "command_key.h"

#include "flags.h"

namespace prank {

std::string_view command_key(const char* buffer, char* short_string)
{
    // Longer lines can never match, so there is no need to measure them.
    std::size_t len = 0;
    while (len < KEY_LIMIT && buffer[len] != '\0')
        ++len;
    if (len == 0)
        bad = 1;
    if (len == KEY_LIMIT)
        len = 0;
    // ASCII letters only: bytes above 127 belong to no known code page.
    for (std::size_t i = 0; i < len; ++i) {
        const char c = buffer[i];
        short_string[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    short_string[len] = '\0';
    return {short_string, len};
}

} // namespace prank
