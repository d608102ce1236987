// The console on POSIX: read(2) and write(2) on the standard descriptors,
// with one static buffer each way.
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "line_reader.h"

namespace {

LineReader input;

// A page, aligned, as the input's block is.
alignas(4096) char out_buf[4096];
std::size_t out_len;
bool out_failed;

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

void flush_out()
{
    std::size_t done = 0;
    while (done < out_len && !out_failed) {
        ssize_t n = write(STDOUT_FILENO, out_buf + done, out_len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && wait_until_ready(STDOUT_FILENO, POLLOUT))
            continue;
        out_failed = true;
        report("write", n < 0 ? errno : EIO);
    }
    out_len = 0;
}

// Text that does not fit in what is left of the buffer. Kept out of line so
// that the common case needs no registers saved.
[[gnu::noinline]] void write_in_pieces(std::string_view text)
{
    while (!out_failed && !text.empty()) {
        if (out_len == sizeof out_buf)
            flush_out();
        const std::size_t n = std::min(sizeof out_buf - out_len, text.size());
        std::memcpy(out_buf + out_len, text.data(), n);
        out_len += n;
        text.remove_prefix(n);
    }
}

// The input's one source of bytes.
std::size_t fill_from_stdin(unsigned char* block, std::size_t size)
{
    // Whoever is at the other end may be waiting for our reply before
    // typing more.
    flush_out();
    // With nowhere to answer, reading on would only spin through the input,
    // which may never end.
    if (out_failed)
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
    if (text.size() <= sizeof out_buf - out_len) {
        std::memcpy(out_buf + out_len, text.data(), text.size());
        out_len += text.size();
    } else {
        write_in_pieces(text);
    }
    if (on_terminal())
        flush_out();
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
    flush_out();
    return any_failed ? 1 : 0;
}
