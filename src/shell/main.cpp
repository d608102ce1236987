// The prompt: a banner to scare, then lines read and answered until EXIT.
#include <string_view>

#include "command_key.h"
#include "console.h"
#include "dialogue_state.h"
#include "reply_table.h"

namespace {

constexpr std::string_view startup_banner =
    "\n"
    "Systems Error.....\a\n"
    "Systems Error.....\a\n"
    "Systems Error.....\a\n"
    "Systems Error.....\a\n"
    "Systems Error.....\a\n"
    "Systems Error.....\a\n"
    "Systems Error.....\a\n"
    "Systems Error.....\n\n";

constexpr std::string_view fallback_reply = "Bad command or file name\n\n";
constexpr std::string_view farewell = "\nSo long, SUCKER!!!\n";

} // namespace

int main()
{
    using namespace prank;

    char main_prompt[5] = "C:\\>";
    char space[2] = " ";
    char buffer[80];
    char short_string[KEY_LIMIT];

    console_clear();
    // The bells ring even though the text is gone at once.
    console_write(startup_banner);
    console_clear();
    console_write(space);
    console_write("\n");

    const std::string_view prompt = main_prompt;
    while (hit != ESCAPE_CODE) {
        console_write(prompt);
        buffer[0] = '\0';
        short_string[0] = '\0';
        bad = 0;
        console_read_line(buffer, sizeof buffer);
        // Once the input is gone every read is empty: stop rather than
        // prompt for ever. A last line without a newline is still answered.
        if (buffer[0] == '\0' && console_input_ended())
            break;
        const std::string_view key = command_key(buffer, short_string);
        if (key == "EXIT") {
            hit = ESCAPE_CODE;
            bad = 1;
        }
        walk_reply_table(key);
        if (bad == 0)
            console_write(fallback_reply);
    }

    console_write(farewell);
    return console_finish();
}
