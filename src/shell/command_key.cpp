#include "command_key.h"

#include "dialogue_state.h"

namespace prank {

std::string_view command_key(const char* buffer, char* short_string)
{
    // Lines of KEY_LIMIT bytes or more can never match, so they are not
    // measured to the end.
    std::size_t len = 0;
    for (; len < KEY_LIMIT && buffer[len] != '\0'; ++len) {
        // ASCII letters only: which bytes above 127 are letters depends on
        // a code page that the program does not know.
        const char c = buffer[len];
        short_string[len] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    if (len == 0)
        bad = 1;
    if (len == KEY_LIMIT)
        len = 0;
    short_string[len] = '\0';
    return {short_string, len};
}

} // namespace prank
