// The Windows write and read loops on calls that do what Windows may do and
// Wine's pipes and files never do: write less than asked, write nothing,
// or break a read off.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_win32.h"

namespace {

// What the fake write takes at most each call (0: nothing, with no error),
// and what it was given. It fails once it has been called more often than
// any test needs, so that a loop that never ends does.
std::size_t take;
std::string written;
int calls;

BOOL WINAPI short_write(HANDLE, LPCVOID bytes, DWORD size, LPDWORD n, LPOVERLAPPED)
{
    if (++calls > 100) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    *n = static_cast<DWORD>(std::min<std::size_t>(take, size));
    written.append(static_cast<const char*>(bytes), *n);
    return TRUE;
}

TEST(Win32Write, ShortWritesAreTakenUpWhereTheyStopped)
{
    const std::string text = "C:\\>Bad command or file name\r\n\r\n";
    for (std::size_t each : {std::size_t{1}, std::size_t{3}, text.size() - 1, text.size()}) {
        SCOPED_TRACE(each);
        take = each, written.clear(), calls = 0;
        EXPECT_TRUE(win32::write_all(short_write, nullptr, text.data(), text.size()));
        EXPECT_EQ(written, text);
        EXPECT_EQ(calls, static_cast<int>((text.size() + each - 1) / each));
    }
}

TEST(Win32Write, AWriteOfNothingIsAFailureNotProgress)
{
    take = 0, written.clear(), calls = 0;
    EXPECT_FALSE(win32::write_all(short_write, nullptr, "dir", 3));
    EXPECT_EQ(calls, 1);
}

// The fake read gives, call by call, what each step says; past the last
// step, a failure that no test expects.
struct Step {
    BOOL result;
    DWORD error;
    std::string bytes;
};
std::vector<Step> steps;
std::size_t step;

BOOL WINAPI scripted_read(HANDLE, LPVOID block, DWORD, LPDWORD n, LPOVERLAPPED)
{
    const Step s = step < steps.size() ? steps[step] : Step{FALSE, ERROR_GEN_FAILURE, ""};
    ++step;
    s.bytes.copy(static_cast<char*>(block), s.bytes.size());
    *n = static_cast<DWORD>(s.bytes.size());
    if (s.error != ERROR_SUCCESS)
        SetLastError(s.error);
    return s.result;
}

bool console(HANDLE) { return true; }
bool not_console(HANDLE) { return false; }

TEST(Win32Read, AConsoleReadIsMadeAgainOnlyWhenCtrlCBrokeItOff)
{
    const struct {
        const char* what;
        win32::ConsoleCheck check;
        std::vector<Step> steps;
        std::string got;
        std::size_t calls;
    } cases[] = {
        {"console, broken off with success", console,
         {{TRUE, ERROR_OPERATION_ABORTED, ""}, {TRUE, ERROR_SUCCESS, "dir\r\n"}}, "dir\r\n", 2},
        {"console, broken off with failure", console,
         {{FALSE, ERROR_OPERATION_ABORTED, ""}, {TRUE, ERROR_SUCCESS, "ver\r\n"}}, "ver\r\n", 2},
        // Ctrl-Z Enter at the start of a line: the console's end of input.
        {"console, nothing read", console, {{TRUE, ERROR_SUCCESS, ""}}, "", 1},
        // Anywhere else that is the end, or a failure: never read again.
        {"pipe, abort with success", not_console, {{TRUE, ERROR_OPERATION_ABORTED, ""}}, "", 1},
        {"pipe, abort with failure", not_console, {{FALSE, ERROR_OPERATION_ABORTED, ""}}, "", 1},
        {"pipe, writer gone", not_console, {{FALSE, ERROR_BROKEN_PIPE, ""}}, "", 1},
        {"file, at its end", not_console, {{TRUE, ERROR_SUCCESS, ""}}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        steps = c.steps, step = 0;
        unsigned char block[64];
        const std::size_t n = win32::read_some(scripted_read, c.check, nullptr, block, sizeof block);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), n), c.got);
        EXPECT_EQ(step, c.calls);
    }
}

} // namespace
