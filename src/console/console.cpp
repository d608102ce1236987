// The console's rules, the same on every platform: one static buffer each
// way, the failure bookkeeping and the report. The bytes themselves come and
// go through the platform's file.
#include "console.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "line_reader.h"
#include "output_buffer.h"
#include "platform.h"

namespace {

LineReader input;
OutputBuffer output;

bool any_failed;
int screen = -1;

// The input's one source of bytes.
std::size_t fill(unsigned char* block, std::size_t size)
{
    // Whoever is at the other end may be waiting for our reply before
    // typing more.
    output.flush(platform::write_output);
    // With nowhere to answer, reading on would only spin through the input,
    // which may never end.
    if (output.failed())
        return 0;
    return platform::read_input(block, size);
}

} // namespace

namespace platform {

bool on_screen()
{
    if (screen < 0)
        screen = is_screen() ? 1 : 0;
    return screen == 1;
}

void report(const char* what, Error err)
{
    any_failed = true;
    // Room for the platform's line end after the text.
    char line[256];
    const std::size_t room = sizeof line - 2;
    std::size_t len = 0;
    for (const char* part : {"prankshell: ", what, " error: "}) {
        const std::size_t n = std::min(std::strlen(part), room - len);
        std::memcpy(line + len, part, n);
        len += n;
    }
    std::size_t n = error_text(err, line + len, room - len);
    if (n == 0) {
        const char unknown[] = "unknown";
        n = std::min(sizeof unknown - 1, room - len);
        std::memcpy(line + len, unknown, n);
    }
    write_error_line(line, len + n);
}

void fail_output()
{
    output.fail();
}

} // namespace platform

void console_clear()
{
    // A file or a pipe is not cleared: what was written to it stays.
    if (platform::on_screen())
        platform::clear_screen();
}

void console_write(std::string_view text)
{
    output.put(text, platform::write_output);
    if (platform::on_screen())
        output.flush(platform::write_output);
}

std::size_t console_read_line(char* line, std::size_t capacity)
{
    return input.read_line(line, capacity, fill);
}

bool console_input_ended()
{
    return input.ended();
}

int console_finish()
{
    output.flush(platform::write_output);
    platform::finish();
    return any_failed ? 1 : 0;
}
