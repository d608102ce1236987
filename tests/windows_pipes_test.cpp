// prankshell.exe on the pipes a Windows parent makes with CreatePipe. The
// pipe tests hand it POSIX pipes through Wine, whose ends look different
// from these: a Windows pipe's writer going away fails the read with
// ERROR_BROKEN_PIPE, and a write to a pipe nobody reads fails with
// ERROR_NO_DATA. Usage: windows_pipes_test PATH-TO-PRANKSHELL.EXE
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

std::string program;

const std::string start =
    "\r\n" + [] {
        std::string banner;
        for (int i = 0; i < 7; ++i)
            banner += "Systems Error.....\a\r\n";
        return banner;
    }() + "Systems Error.....\r\n\r\n \r\n";
const std::string prompt = "C:\\>";
const std::string farewell = "\r\nSo long, SUCKER!!!\r\n";

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;

    // The child's end is inherited; ours is not.
    explicit Pipe(bool child_reads)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        EXPECT_TRUE(CreatePipe(&read, &write, &inherit, 1 << 20));
        SetHandleInformation(child_reads ? write : read, HANDLE_FLAG_INHERIT, 0);
    }
    ~Pipe()
    {
        close(read);
        close(write);
    }
    static void close(HANDLE& handle)
    {
        if (handle)
            CloseHandle(handle);
        handle = nullptr;
    }
};

std::string read_to_end(HANDLE from)
{
    std::string got;
    char chunk[4096];
    DWORD n;
    while (ReadFile(from, chunk, sizeof chunk, &n, nullptr) && n > 0)
        got.append(chunk, n);
    return got;
}

struct Child {
    PROCESS_INFORMATION process{};

    Child(HANDLE in, HANDLE out, HANDLE err)
    {
        STARTUPINFOA how{};
        how.cb = sizeof how;
        how.dwFlags = STARTF_USESTDHANDLES;
        how.hStdInput = in;
        how.hStdOutput = out;
        how.hStdError = err;
        std::string command = "\"" + program + "\"";
        EXPECT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &how, &process))
            << "cannot start " << program << ": error " << GetLastError();
    }
    ~Child()
    {
        if (process.hProcess)
            TerminateProcess(process.hProcess, 99);
        Pipe::close(process.hProcess);
        Pipe::close(process.hThread);
    }
    // Its exit status, within ten seconds; if it is still running then, it
    // is ended, so that its pipes end too.
    DWORD status()
    {
        if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "still running after 10 s";
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = 99;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};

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

void put(HANDLE to, const std::string& text)
{
    DWORD n;
    ASSERT_TRUE(WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
    ASSERT_EQ(n, text.size());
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
    EXPECT_EQ(read_to_end(out.read), start + prompt + "Quendrix 1996\r\n\r\n" + prompt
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
    EXPECT_EQ(child.status(), 1u);
    EXPECT_EQ(read_to_end(err.read), report("write", ERROR_NO_DATA));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: windows_pipes_test PATH-TO-PRANKSHELL.EXE\n");
        return 2;
    }
    program = argv[1];
    return RUN_ALL_TESTS();
}
