// The console on POSIX: read(2) and write(2) on the standard descriptors,
// with one static buffer each way.
#include "console.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "line_reader.h"
#include "output_buffer.h"

namespace {

LineReader input;
OutputBuffer output;

bool any_failed;
int out_tty = -1;

bool on_terminal()
{
    if (out_tty < 0)
        out_tty = isatty(STDOUT_FILENO);
    return out_tty == 1;
}

// One line on standard error, in one write so that it is never split.
void report(const char* what, int err)
{
    any_failed = true;
    char msg[256];
    std::size_t len = 0;
    const char* const parts[] = {"prankshell: ", what, " error: ", std::strerror(err), "\n"};
    for (const char* part : parts) {
        std::size_t n = std::strlen(part);
        if (n > sizeof msg - 1 - len)
            n = sizeof msg - 1 - len;
        std::memcpy(msg + len, part, n);
        len += n;
    }
    if (msg[len - 1] != '\n')
        msg[len - 1] = '\n';
    ssize_t ignored = write(STDERR_FILENO, msg, len);
    (void)ignored;
}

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

// The output's one way out.
bool write_to_stdout(const char* bytes, std::size_t size)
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
        report("write", n < 0 ? errno : EIO);
        return false;
    }
    return true;
}

// The input's one source of bytes.
std::size_t fill_from_stdin(unsigned char* block, std::size_t size)
{
    // Whoever is at the other end may be waiting for our reply before
    // typing more.
    output.flush(write_to_stdout);
    // With nowhere to answer, reading on would only spin through the input,
    // which may never end.
    if (output.failed())
        return 0;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, block, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_ready(STDIN_FILENO, POLLIN))
            continue;
        report("read", errno);
        return 0;
    }
}

} // namespace

void console_clear()
{
    // Cursor home, then erase the screen. Erased cells take the colours the
    // terminal already has, so nothing is set here.
    if (on_terminal())
        console_write("\033[H\033[2J");
}

void console_write(std::string_view text)
{
    output.put(text, write_to_stdout);
    if (on_terminal())
        output.flush(write_to_stdout);
}

std::size_t console_read_line(char* line, std::size_t capacity)
{
    return input.read_line(line, capacity, fill_from_stdin);
}

bool console_input_ended()
{
    return input.ended();
}

int console_finish()
{
    output.flush(write_to_stdout);
    return any_failed ? 1 : 0;
}
