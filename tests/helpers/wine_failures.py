"""Wine's own failures, told from ours, and a run tried again on them only.

Wine 8.0 on Debian 12 now and then fails a program's start or exit around
it, seen here about once in 3,500 to 10,000 runs of a program:
- status 1 with nothing at all on stdout and stderr: the start failed
  before the program's first line ran. prankshell never does this (its
  status 1 always comes with its report on stderr), nor does a GoogleTest
  program (it writes before it tests);
- status 127 with glibc's loader asserting in _dl_fini on stderr, after the
  program has done its work.
Any other failure, ours, fails at once. In a terminal the first shows as
status 1 with the screen left blank.

And when Ctrl-C ends a program in a terminal, under load, a thread of
Wine's own now and then loses its server as the process goes and says so
on the terminal ("wine client error:2dc: ..."), cut off where the
process ended; the screen is read without it.

As a program: the emulator for a test program that ctest starts under Wine
directly. Usage: wine_failures.py WINE PROGRAM [ARGUMENT...]; it takes no
input, so each try is the same.
"""
import re
import subprocess
import sys
import threading

TRIES = 3
CLIENT_ERROR = re.compile(r"wine client error:[0-9a-f]+:.*$")


def is_wines(status, out, err):
    """True if a run that ended with status, out and err failed in Wine's
    start or exit rather than in the program."""
    return (status == 1 and out == b"" and err == b"") or \
        (status == 127 and b"_dl_fini: Assertion" in err)


def is_wines_on_screen(status, rows):
    """True if a program run in a terminal, which ended with status and left
    rows on its screen, failed in Wine's start."""
    return status == 1 and not any(rows)


def without_client_errors(rows):
    """The rows of a screen less what Wine's own threads wrote on it."""
    return [CLIENT_ERROR.sub("", row) for row in rows]


def run(command, **how):
    """subprocess.run(command, stdout=PIPE, stderr=PIPE, **how), tried up to
    TRIES times in all while Wine fails it."""
    for attempt in range(1, TRIES + 1):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **how)
        if not is_wines(done.returncode, done.stdout, done.stderr):
            break
        said_again(command, done.returncode, attempt)
    return done


def said_again(command, status, attempt):
    sys.stderr.write(f"Wine failed {' '.join(command)}, status {status}"
                     f" (try {attempt} of {TRIES})\n")
    sys.stderr.flush()


def relayed(stream, to, kept):
    """Copies stream to to as it comes, keeping a copy in kept."""
    while chunk := stream.read1(1 << 16):
        to.write(chunk)
        to.flush()
        kept.append(chunk)


def main():
    # Relayed as it comes, so that a test that hangs shows how far it got.
    command = sys.argv[1:]
    for attempt in range(1, TRIES + 1):
        proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        out, err = [], []
        copies = [threading.Thread(target=relayed, args=(proc.stdout, sys.stdout.buffer, out)),
                  threading.Thread(target=relayed, args=(proc.stderr, sys.stderr.buffer, err))]
        for copy in copies:
            copy.start()
        for copy in copies:
            copy.join()
        status = proc.wait()
        if not is_wines(status, b"".join(out), b"".join(err)):
            break
        said_again(command, status, attempt)
    return status


if __name__ == "__main__":
    sys.exit(main())
