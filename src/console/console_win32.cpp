// The console on Windows: ReadFile and WriteFile on the standard handles,
// with one static buffer each way, and the screen cleared through the
// console's own calls, as no escape sequences can be counted on there.
#include "console.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include <windows.h>

#include "line_reader.h"

namespace {

LineReader input;

// A page, aligned, as the input's block is.
alignas(4096) char out_buf[4096];
std::size_t out_len;
bool out_failed;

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

void fail_output(DWORD err)
{
    out_failed = true;
    report("write", err);
}

void flush_out()
{
    std::size_t done = 0;
    while (done < out_len && !out_failed) {
        DWORD n = 0;
        if (!WriteFile(screen.out, out_buf + done, static_cast<DWORD>(out_len - done), &n, nullptr))
            fail_output(GetLastError());
        else if (n == 0)
            fail_output(ERROR_WRITE_FAULT);
        done += n;
    }
    out_len = 0;
}

void put(std::string_view text)
{
    while (!out_failed && !text.empty()) {
        if (out_len == sizeof out_buf)
            flush_out();
        const std::size_t n = std::min(sizeof out_buf - out_len, text.size());
        std::memcpy(out_buf + out_len, text.data(), n);
        out_len += n;
        text.remove_prefix(n);
    }
}

// The input's one source of bytes.
std::size_t fill_from_stdin(unsigned char* block, std::size_t size)
{
    // Whoever is at the other end may be waiting for our reply before
    // typing more.
    flush_out();
    // With nowhere to answer, reading on would only spin through the input,
    // which may never end.
    if (out_failed)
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
    flush_out();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen.out, &info))
        return;
    // The whole buffer, not just the window onto it.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done;
    if (!FillConsoleOutputCharacterA(screen.out, ' ', cells, home, &done)
        || !FillConsoleOutputAttribute(screen.out, screen.colours, cells, home, &done)
        || !SetConsoleCursorPosition(screen.out, home))
        fail_output(GetLastError());
}

void console_write(std::string_view text)
{
    // Text mode's line end, as every Windows program reading our output
    // expects it.
    for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
        put(text.substr(0, nl));
        put("\r\n");
        text.remove_prefix(nl + 1);
    }
    put(text);
    if (screen.console)
        flush_out();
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
    flush_out();
    return any_failed ? 1 : 0;
}
