// The system's text for each Windows error code given, one a line, as
// prankshell writes it through a pipe or to a file: FormatMessageA's bytes,
// in the ANSI code page, less the full stop and line end. So the tests
// compare reasons with what the system says, in whatever language it has.
// Usage: windows_reason CODE...
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

int main(int argc, char** argv)
{
    // Lines end in a bare LF, as the bytes are compared.
    _setmode(_fileno(stdout), _O_BINARY);
    for (int i = 1; i < argc; ++i) {
        char text[512];
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, std::strtoul(argv[i], nullptr, 10), 0, text,
                                 sizeof text, nullptr);
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '
                         || text[n - 1] == '.'))
            --n;
        if (n == 0) {
            std::fprintf(stderr, "windows_reason: no text for error %s\n", argv[i]);
            return 1;
        }
        std::fwrite(text, 1, n, stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
