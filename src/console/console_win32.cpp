// The console on Windows: ReadFile and WriteFile on the standard handles,
// and the screen cleared through the console's own calls, as no escape
// sequences can be counted on there.
#include "console_win32.h"

#include "console.h"
#include "output_buffer.h"
#include "platform.h"

bool win32::is_console(HANDLE handle)
{
    DWORD mode;
    return GetConsoleMode(handle, &mode) != 0;
}

namespace {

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

} // namespace

void platform::clear_screen()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen.out, &info))
        return;
    // The whole buffer, scrollback and all, not just the window onto it.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done;
    if (!FillConsoleOutputCharacterA(screen.out, ' ', cells, home, &done)
        || !FillConsoleOutputAttribute(screen.out, screen.colours, cells, home, &done)
        || !SetConsoleCursorPosition(screen.out, home)) {
        platform::report("write", GetLastError());
        platform::fail_output();
    }
}

namespace win32 {

bool write_all(WriteCall write, HANDLE out, const char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!write(out, bytes + done, static_cast<DWORD>(size - done), &n, nullptr)) {
            platform::report("write", GetLastError());
            return false;
        }
        // Nothing written and no error: trying again would spin.
        if (n == 0) {
            platform::report("write", ERROR_WRITE_FAULT);
            return false;
        }
        done += n;
    }
    return true;
}

std::size_t read_some(ReadCall read, ConsoleCheck console, HANDLE in, unsigned char* block,
                      std::size_t size)
{
    for (;;) {
        DWORD n = 0;
        SetLastError(ERROR_SUCCESS);
        // On a console this returns as soon as one line has been typed.
        const bool got = read(in, block, static_cast<DWORD>(size), &n, nullptr) != 0;
        // A console read that succeeds with nothing read leaves
        // ERROR_OPERATION_ABORTED when Ctrl-C broke it off; no other read
        // that succeeds sets an error.
        const DWORD err = GetLastError();
        if (got && n > 0)
            return n;
        // Ctrl-C breaks off a console read, with or without failing it. Its
        // handler ends the process, or it is ignored and the user types on:
        // either way the input has not ended.
        if (err == ERROR_OPERATION_ABORTED && console(in))
            continue;
        // A pipe whose writer has gone may say so with an error rather than
        // with a read of nothing.
        if (got || err == ERROR_BROKEN_PIPE)
            return 0;
        platform::report("read", err);
        return 0;
    }
}

} // namespace win32

namespace platform {

bool is_screen()
{
    return screen.console;
}

bool write_output(const char* bytes, std::size_t size)
{
    // Text mode's line end, as every Windows program reading our output
    // expects it: each newline goes out as CR LF, the whole block in one
    // write.
    char wide[8192];
    static_assert(sizeof wide >= 2 * OutputBuffer::capacity,
                  "a block of nothing but newlines fits, made CR LF");
    std::size_t len = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n')
            wide[len++] = '\r';
        wide[len++] = bytes[i];
    }
    return win32::write_all(WriteFile, screen.out, wide, len);
}

std::size_t read_input(unsigned char* block, std::size_t size)
{
    return win32::read_some(ReadFile, win32::is_console, GetStdHandle(STD_INPUT_HANDLE), block,
                            size);
}

std::size_t error_text(Error err, char* text, std::size_t room)
{
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(err), 0, text, static_cast<DWORD>(room), nullptr);
    // The system's text ends in ".\r\n"; the reason stands alone, as on
    // POSIX.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '
                     || text[n - 1] == '.'))
        --n;
    return n;
}

void finish()
{
    // The process ends with main.
}

void write_error_line(char* line, std::size_t size)
{
    line[size++] = '\r';
    line[size++] = '\n';
    DWORD ignored;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(size), &ignored, nullptr);
}

} // namespace platform
