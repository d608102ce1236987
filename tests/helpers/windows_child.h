// What the Windows tests share: pipes, prankshell.exe started on given
// handles, and the tests' main. Each test program names the program to run
// as its one argument.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

std::string program;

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

void put(HANDLE to, const std::string& text)
{
    DWORD n;
    ASSERT_TRUE(WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
    ASSERT_EQ(n, text.size());
}

} // namespace

// GoogleTest's main, with the path of prankshell.exe as the one argument.
inline int run_tests(int argc, char** argv, const char* usage)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-PRANKSHELL.EXE\n", usage);
        return 2;
    }
    program = argv[1];
    return RUN_ALL_TESTS();
}
