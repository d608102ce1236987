// The console on POSIX: read(2) and write(2) on the standard descriptors,
// and the screen cleared by the terminal's escape sequence.
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "platform.h"

namespace {

// A descriptor left non-blocking by whoever started us is waited on, not
// spun on and not taken for an error.
bool wait_until_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

namespace platform {

bool is_screen()
{
    return isatty(STDOUT_FILENO) == 1;
}

bool write_output(const char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && wait_until_ready(STDOUT_FILENO, POLLOUT))
            continue;
        report("write", static_cast<Error>(n < 0 ? errno : EIO));
        return false;
    }
    return true;
}

std::size_t read_input(unsigned char* block, std::size_t size)
{
    for (;;) {
        ssize_t n = read(STDIN_FILENO, block, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_ready(STDIN_FILENO, POLLIN))
            continue;
        report("read", static_cast<Error>(errno));
        return 0;
    }
}

std::size_t error_text(Error err, char* text, std::size_t room)
{
    const char* const reason = std::strerror(static_cast<int>(err));
    const std::size_t n = std::min(std::strlen(reason), room);
    std::memcpy(text, reason, n);
    return n;
}

void finish()
{
    // The process ends with main.
}

void write_error_line(char* line, std::size_t size)
{
    line[size++] = '\n';
    ssize_t ignored = write(STDERR_FILENO, line, size);
    (void)ignored;
}

} // namespace platform

void platform::clear_screen()
{
    // Cursor home, then erase the screen. Erased cells take the colours the
    // terminal already has, so nothing is set here.
    console_write("\033[H\033[2J");
}
