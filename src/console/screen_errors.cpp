// For the BIOS and UEFI, whose standard error is the screen and whose
// screen does not fail in a way the firmware tells: no error has a text,
// and an error line would be output like any other.
#include "platform.h"

namespace platform {

std::size_t error_text(Error, char*, std::size_t)
{
    return 0;
}

void write_error_line(char* line, std::size_t size)
{
    // Never called, since nothing is reported; on the screen if it were.
    line[size++] = '\n';
    write_output(line, size);
}

} // namespace platform
