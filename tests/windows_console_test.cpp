// prankshell.exe in a console as a double-click opens one: a buffer taller
// than its window, with old lines in the scrollback, cleared in the colours
// under the cursor; and its error line there in the system's own words,
// whatever the language. Run in a console window of its own
// (tests/windows_console_test.py). Usage:
// windows_console_test PATH-TO-PRANKSHELL.EXE [GoogleTest's options]
#include <algorithm>
#include <string>
#include <vector>

#include "console_win32.h"
#include "fixed_reply.h"
#include "windows_child.h"

namespace {

constexpr SHORT width = 80, height = 300;
// After cmd's COLOR 1E: yellow on blue, under the cursor, where it blinks;
// the old lines and the text to come in colours of their own.
constexpr WORD blink = BACKGROUND_INTENSITY;
constexpr WORD colours = 0x1E, old_colours = 0x4F, text_colours = 0x2A;

struct Buffer {
    HANDLE handle;

    Buffer()
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
        EXPECT_TRUE(SetConsoleScreenBufferSize(handle, COORD{width, height})) << GetLastError();
        // Scrolled well down, as after some hundred lines.
        const SMALL_RECT window{0, 250, width - 1, 274};
        EXPECT_TRUE(SetConsoleWindowInfo(handle, TRUE, &window)) << GetLastError();
    }
    ~Buffer() { CloseHandle(handle); }

    // One row as the console holds it, in wide characters.
    std::wstring row(SHORT y)
    {
        std::wstring cells(width, L'?');
        DWORD n;
        EXPECT_TRUE(ReadConsoleOutputCharacterW(handle, &cells[0], width, COORD{0, y}, &n));
        cells.erase(cells.find_last_not_of(L' ') + 1);
        return cells;
    }
    std::vector<std::string> rows()
    {
        std::string cells(std::size_t{width} * height, '?');
        DWORD n;
        EXPECT_TRUE(ReadConsoleOutputCharacterA(handle, &cells[0], width * height, COORD{0, 0}, &n));
        std::vector<std::string> rows;
        for (SHORT y = 0; y < height; ++y) {
            std::string row = cells.substr(std::size_t{width} * y, width);
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<WORD> attributes()
    {
        std::vector<WORD> cells(std::size_t{width} * height);
        DWORD n;
        EXPECT_TRUE(ReadConsoleOutputAttribute(handle, cells.data(), width * height, COORD{0, 0}, &n));
        return cells;
    }
};

// The program on buffer, typed lines from a pipe; its status.
DWORD run(HANDLE buffer, const std::string& typed)
{
    Pipe in{true};
    put(in.write, typed);
    Pipe::close(in.write);
    Child child{in.read, buffer, buffer};
    Pipe::close(in.read);
    return child.status();
}

TEST(WindowsConsole, AClearBlanksTheWholeBufferInTheStartColoursAndHomesTheCursor)
{
    Buffer buffer;
    // Old lines on every row, the scrollback too, and the cursor among them.
    DWORD n;
    const std::string old(width, '#');
    for (SHORT y = 0; y < height; ++y)
        WriteConsoleOutputCharacterA(buffer.handle, old.data(), width, COORD{0, y}, &n);
    FillConsoleOutputAttribute(buffer.handle, old_colours, width * height, COORD{0, 0}, &n);
    SetConsoleTextAttribute(buffer.handle, text_colours);
    SetConsoleCursorPosition(buffer.handle, COORD{0, 260});
    FillConsoleOutputAttribute(buffer.handle, colours | blink, 1, COORD{0, 260}, &n);

    EXPECT_EQ(run(buffer.handle, "dir\ncls\nexit\n"), 0u);

    // What follows the second clear, from the top row on; nothing else.
    std::vector<std::string> expected(height);
    expected[0] = fixed_reply("CLS");
    expected[2] = "C:\\>";
    expected[3] = "So long, SUCKER!!!";
    EXPECT_EQ(buffer.rows(), expected);
    // Blanks in the start colours without the blink; the text written
    // since in the console's own.
    std::vector<WORD> want(std::size_t{width} * height, colours);
    for (std::size_t y = 0; y < expected.size(); ++y)
        std::fill_n(want.begin() + width * y, expected[y].size(), text_colours);
    EXPECT_EQ(buffer.attributes(), want);
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer.handle, &info));
    EXPECT_EQ(info.dwCursorPosition.X, 0);
    EXPECT_EQ(info.dwCursorPosition.Y, 4);
}

TEST(WindowsConsole, AnErrorIsShownInTheSystemsOwnWords)
{
    // A folder for input, which cannot be read; in German its reason is
    // "Ung\u00fcltige Funktion", which a console shows right only as wide
    // text, as its code page is not the ANSI one.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE folder = CreateFileA(".", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE) << GetLastError();
    Buffer buffer;
    DWORD status;
    {
        Child child{folder, buffer.handle, buffer.handle};
        status = child.status();
    }
    CloseHandle(folder);
    wchar_t text[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             ERROR_INVALID_FUNCTION, 0, text, 256, nullptr);
    std::wstring reason(text, n);
    reason.erase(reason.find_last_not_of(L".\r\n ") + 1);
    EXPECT_EQ(status, 1u);
    // The farewell begins with a newline of its own.
    const std::vector<std::wstring> expected{L"C:\\>prankshell: read error: " + reason, L"",
                                             L"So long, SUCKER!!!"};
    EXPECT_EQ((std::vector<std::wstring>{buffer.row(1), buffer.row(2), buffer.row(3)}), expected);
}

TEST(WindowsConsole, AConsoleIsToldFromAPipeAndAFile)
{
    Buffer buffer;
    HANDLE keyboard = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    HANDLE read, write;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    char name[MAX_PATH];
    ASSERT_TRUE(GetTempFileNameA(".", "pks", 0, name));
    HANDLE file = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_TRUE(win32::is_console(buffer.handle));
    EXPECT_TRUE(win32::is_console(keyboard));
    EXPECT_FALSE(win32::is_console(read));
    EXPECT_FALSE(win32::is_console(write));
    EXPECT_FALSE(win32::is_console(file));
    for (HANDLE h : {keyboard, read, write, file})
        CloseHandle(h);
}

} // namespace

int main(int argc, char** argv)
{
    return run_tests(argc, argv, "windows_console_test");
}
