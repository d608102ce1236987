// prankshell.exe on the pipes a Windows parent makes with CreatePipe. The
// pipe tests hand it POSIX pipes through Wine, whose ends look different
// from these: a Windows pipe's writer going away fails the read with
// ERROR_BROKEN_PIPE, and a write to a pipe nobody reads fails with
// ERROR_NO_DATA. Usage: windows_pipes_test PATH-TO-PRANKSHELL.EXE
#include <string>

#include "fixed_reply.h"
#include "windows_child.h"

namespace {

const std::string start =
    "\r\n" + [] {
        std::string banner;
        for (int i = 0; i < 7; ++i)
            banner += "Systems Error.....\a\r\n";
        return banner;
    }() + "Systems Error.....\r\n\r\n \r\n";
const std::string prompt = "C:\\>";
const std::string farewell = "\r\nSo long, SUCKER!!!\r\n";

std::string read_to_end(HANDLE from)
{
    std::string got;
    char chunk[4096];
    DWORD n;
    while (ReadFile(from, chunk, sizeof chunk, &n, nullptr) && n > 0)
        got.append(chunk, n);
    return got;
}

// The line the program reports a failure with: its form, and the system's
// own text for err, in the system's language, less its full stop and line
// end.
std::string report(const char* what, DWORD err)
{
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             err, 0, text, sizeof text, nullptr);
    std::string reason(text, n);
    reason.erase(reason.find_last_not_of(".\r\n ") + 1);
    EXPECT_FALSE(reason.empty()) << "no text for error " << err;
    return std::string("prankshell: ") + what + " error: " + reason + "\r\n";
}

// The program on three new pipes, of which only our ends stay open here.
struct Started {
    Pipe in{true}, out{false}, err{false};
    Child child{in.read, out.write, err.write};

    Started()
    {
        Pipe::close(in.read);
        Pipe::close(out.write);
        Pipe::close(err.write);
    }
};

TEST(WindowsPipes, TheWriterGoingAwayIsTheEndOfInput)
{
    Started run;
    auto& [in, out, err, child] = run;
    put(in.write, "whoami\nwho");
    Pipe::close(in.write);
    EXPECT_EQ(read_to_end(out.read), start + prompt + fixed_reply("WHOAMI") + "\r\n\r\n" + prompt
                                         + "Bad command or file name\r\n\r\n" + prompt + farewell);
    EXPECT_EQ(read_to_end(err.read), "");
    EXPECT_EQ(child.status(), 0u);
}

TEST(WindowsPipes, AReaderGoingAwayEndsTheProgramWithAnError)
{
    Started run;
    auto& [in, out, err, child] = run;
    // Input enough to go on answering long after nobody reads, and kept open.
    std::string lines;
    for (int i = 0; i < 10000; ++i)
        lines += "whoami\n";
    put(in.write, lines);
    char first[16];
    DWORD n;
    ASSERT_TRUE(ReadFile(out.read, first, sizeof first, &n, nullptr));
    Pipe::close(out.read);
    // All the answers fit in the pipe, so the program may have written them
    // all before it was closed, and be waiting for more: one more line, to
    // be answered where nobody reads. Whether it is taken does not matter.
    const std::string more = "whoami\n";
    WriteFile(in.write, more.data(), static_cast<DWORD>(more.size()), &n, nullptr);
    EXPECT_EQ(child.status(), 1u);
    EXPECT_EQ(read_to_end(err.read), report("write", ERROR_NO_DATA));
}

} // namespace

int main(int argc, char** argv)
{
    return run_tests(argc, argv, "windows_pipes_test");
}
