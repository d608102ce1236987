// The console on POSIX: read(2) and write(2) on the standard descriptors,
// with one static buffer each way.
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr unsigned char CTRL_Z = 26;

// A page each, aligned, so that a session of any length touches the same
// pages: memory stays what it is at start-up.
alignas(4096) unsigned char in_buf[4096];
std::size_t in_pos;
std::size_t in_len;
bool in_ended;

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

// Takes the next block of input; false once the input has ended.
bool refill()
{
    // Whoever is at the other end may be waiting for our reply before
    // typing more.
    flush_out();
    for (;;) {
        ssize_t n = read(STDIN_FILENO, in_buf, sizeof in_buf);
        if (n > 0) {
            in_pos = 0;
            in_len = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_ready(STDIN_FILENO, POLLIN))
            continue;
        report("read", errno);
        break;
    }
    in_ended = true;
    return false;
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
    std::size_t n = 0;
    while (!in_ended && n < capacity - 1) {
        if (in_pos == in_len && !refill())
            break;
        const unsigned char* p = in_buf + in_pos;
        const unsigned char* const stop = p + std::min(in_len - in_pos, capacity - 1 - n);
        char* out = line + n;
        // Eight bytes at a time while none is below 27: newline, carriage
        // return and Ctrl-Z, the only bytes not simply stored, all are.
        while (stop - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (((word - 0x1B1B1B1B1B1B1B1Bu) & ~word & 0x8080808080808080u) != 0)
                break;
            std::memcpy(out, p, 8);
            out += 8;
            p += 8;
        }
        while (p < stop) {
            const unsigned char c = *p;
            if (c <= CTRL_Z && (c == '\n' || c == '\r' || c == CTRL_Z))
                break;
            *out++ = static_cast<char>(c);
            ++p;
        }
        // Consume the byte that stopped the scan, if one did; a carriage
        // return is dropped and the scan goes on.
        const unsigned char c = p < stop ? *p++ : 0;
        in_pos = static_cast<std::size_t>(p - in_buf);
        n = static_cast<std::size_t>(out - line);
        if (c == '\n')
            break;
        if (c == CTRL_Z)
            in_ended = true;
    }
    line[n] = '\0';
    return n;
}

bool console_input_ended()
{
    return in_ended;
}

int console_finish()
{
    flush_out();
    return any_failed ? 1 : 0;
}
