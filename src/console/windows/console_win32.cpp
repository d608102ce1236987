// The console on Windows: ReadFile and WriteFile on the standard handles,
// and the screen cleared through the console's own calls, as no escape
// sequences can be counted on there.
#include "console_win32.h"

#include "console.h"
#include "crlf.h"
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

// Where the error line goes: a console takes it as wide text.
bool error_on_console()
{
    return win32::is_console(GetStdHandle(STD_ERROR_HANDLE));
}

// The system's text ends in ".\r\n"; the reason stands alone, as on POSIX.
template <typename Char>
DWORD without_line_end(const Char* text, DWORD n)
{
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '
                     || text[n - 1] == '.'))
        --n;
    return n;
}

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
    // The whole block in one write.
    return write_crlf<2 * OutputBuffer::capacity>(
        bytes, size, [](const char* piece, std::size_t len) {
            return win32::write_all(WriteFile, screen.out, piece, len);
        });
}

std::size_t read_input(unsigned char* block, std::size_t size)
{
    return win32::read_some(ReadFile, win32::is_console, GetStdHandle(STD_INPUT_HANDLE), block,
                            size);
}

std::size_t error_text(Error err, char* text, std::size_t room)
{
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    if (!error_on_console()) {
        // The ANSI code page's bytes (1252 in Western Europe), as
        // FormatMessageA gives them: what a Windows program takes a pipe's
        // or a file's text in, as Notepad does.
        return without_line_end(
            text, FormatMessageA(flags, nullptr, static_cast<DWORD>(err), 0, text,
                                 static_cast<DWORD>(room), nullptr));
    }
    // A console shows its own code page (850 in Germany), not the ANSI one,
    // so there the words go out as wide text: UTF-8 until
    // write_error_line, which loses nothing on the way.
    wchar_t wide[256];
    DWORD n = without_line_end(wide, FormatMessageW(flags, nullptr, static_cast<DWORD>(err), 0,
                                                    wide, sizeof wide / sizeof *wide, nullptr));
    // Too long for room: a character less, until it fits.
    for (; n > 0; --n) {
        const int got = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), text,
                                            static_cast<int>(room), nullptr, nullptr);
        if (got > 0)
            return static_cast<std::size_t>(got);
    }
    return 0;
}

void finish()
{
    // The process ends with main.
}

void write_error_line(char* line, std::size_t size)
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD ignored;
    if (error_on_console()) {
        // UTF-8 from error_text, back to what it was.
        wchar_t wide[258];
        int n = MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(size), wide, 256);
        wide[n++] = L'\r';
        wide[n++] = L'\n';
        WriteConsoleW(err, wide, static_cast<DWORD>(n), &ignored, nullptr);
        return;
    }
    line[size++] = '\r';
    line[size++] = '\n';
    WriteFile(err, line, static_cast<DWORD>(size), &ignored, nullptr);
}

} // namespace platform
