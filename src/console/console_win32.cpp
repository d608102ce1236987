// The console on Windows: ReadFile and WriteFile on the standard handles,
// with one static buffer each way, and the screen cleared through the
// console's own calls, as no escape sequences can be counted on there.
#include "console.h"

#include <cstring>
#include <initializer_list>

#include <windows.h>

#include "line_reader.h"
#include "output_buffer.h"

namespace {

LineReader input;
OutputBuffer output;

bool any_failed;

bool is_console(HANDLE handle)
{
    DWORD mode;
    return GetConsoleMode(handle, &mode) != 0;
}

// Taken once, before main: the screen is cleared in the colours that were
// under the cursor then, wherever the cursor and the colours are later.
struct Screen {
    HANDLE out;
    bool console;
    WORD colours;
};

Screen look_at_screen()
{
    Screen s{GetStdHandle(STD_OUTPUT_HANDLE), false, 0};
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(s.out, &info))
        return s;
    s.console = true;
    WORD under_cursor = info.wAttributes;
    DWORD got;
    if (!ReadConsoleOutputAttribute(s.out, &under_cursor, 1, info.dwCursorPosition, &got))
        under_cursor = info.wAttributes;
    // The background's intensity bit is what blinks on a screen that can.
    s.colours = under_cursor & static_cast<WORD>(~BACKGROUND_INTENSITY);
    return s;
}

const Screen screen = look_at_screen();

// One line on standard error, in one write so that it is never split.
void report(const char* what, DWORD err)
{
    any_failed = true;
    char msg[256];
    std::size_t len = 0;
    for (const char* part : {"prankshell: ", what, " error: "}) {
        const std::size_t n = std::strlen(part);
        std::memcpy(msg + len, part, n);
        len += n;
    }
    // The system's text ends in ".\r\n"; the line ends here as on POSIX,
    // with the reason alone.
    const std::size_t room = sizeof msg - len - 2;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             err, 0, msg + len, static_cast<DWORD>(room), nullptr);
    while (n > 0 && (msg[len + n - 1] == '\n' || msg[len + n - 1] == '\r'
                     || msg[len + n - 1] == ' ' || msg[len + n - 1] == '.'))
        --n;
    if (n == 0) {
        const char unknown[] = "unknown";
        n = sizeof unknown - 1;
        std::memcpy(msg + len, unknown, n);
    }
    len += n;
    msg[len++] = '\r';
    msg[len++] = '\n';
    DWORD ignored;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), msg, static_cast<DWORD>(len), &ignored, nullptr);
}

// The output's one way out.
bool write_to_stdout(const char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!WriteFile(screen.out, bytes + done, static_cast<DWORD>(size - done), &n, nullptr)) {
            report("write", GetLastError());
            return false;
        }
        if (n == 0) {
            report("write", ERROR_WRITE_FAULT);
            return false;
        }
        done += n;
    }
    return true;
}

// The input's one source of bytes.
std::size_t fill_from_stdin(unsigned char* block, std::size_t size)
{
    // Whoever is at the other end may be waiting for our reply before
    // typing more.
    output.flush(write_to_stdout);
    // With nowhere to answer, reading on would only spin through the input,
    // which may never end.
    if (output.failed())
        return 0;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        DWORD n = 0;
        SetLastError(ERROR_SUCCESS);
        // On a console this returns as soon as one line has been typed.
        const bool read = ReadFile(in, block, static_cast<DWORD>(size), &n, nullptr) != 0;
        // After a read that did not fail, only a console sets this.
        const DWORD err = GetLastError();
        if (read && n > 0)
            return n;
        // Ctrl-C breaks off a console read, with or without failing it. Its
        // handler ends the process, or it is ignored and the user types on:
        // either way the input has not ended.
        if (err == ERROR_OPERATION_ABORTED && is_console(in))
            continue;
        // A pipe whose writer has gone may say so with an error rather than
        // with a read of nothing.
        if (read || err == ERROR_BROKEN_PIPE)
            return 0;
        report("read", err);
        return 0;
    }
}

} // namespace

void console_clear()
{
    if (!screen.console)
        return;
    output.flush(write_to_stdout);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen.out, &info))
        return;
    // The whole buffer, not just the window onto it.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done;
    if (!FillConsoleOutputCharacterA(screen.out, ' ', cells, home, &done)
        || !FillConsoleOutputAttribute(screen.out, screen.colours, cells, home, &done)
        || !SetConsoleCursorPosition(screen.out, home)) {
        report("write", GetLastError());
        output.fail();
    }
}

void console_write(std::string_view text)
{
    // Text mode's line end, as every Windows program reading our output
    // expects it.
    for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
        output.put(text.substr(0, nl), write_to_stdout);
        output.put("\r\n", write_to_stdout);
        text.remove_prefix(nl + 1);
    }
    output.put(text, write_to_stdout);
    if (screen.console)
        output.flush(write_to_stdout);
}

std::size_t console_read_line(char* line, std::size_t capacity)
{
    return input.read_line(line, capacity, fill_from_stdin);
}

bool console_input_ended()
{
    return input.ended();
}

int console_finish()
{
    output.flush(write_to_stdout);
    return any_failed ? 1 : 0;
}
