"""Wine's own failures, told from ours, and a run tried again on them only.

Wine 8.0 on Debian 12 now and then fails a program's start or exit around
it, seen here about once in 3,500 to 10,000 runs of a program:
- status 1 with nothing at all on stdout and stderr: the start failed
  before the program's first line ran. prankshell never does this (its
  status 1 always comes with its report on stderr), nor does a GoogleTest
  program (it writes before it tests);
- status 127 with glibc's loader asserting in _dl_fini on stderr, after the
  program has done its work.
Any other failure, ours, fails at once.

As a program: the emulator for a test program that ctest starts under Wine
directly. Usage: wine_failures.py WINE PROGRAM [ARGUMENT...]; it takes no
input, so each try is the same. Its output is relayed once it has ended.
"""
import subprocess
import sys

TRIES = 3


def is_wines(status, out, err):
    """True if a run that ended with status, out and err failed in Wine's
    start or exit rather than in the program."""
    return (status == 1 and out == b"" and err == b"") or \
        (status == 127 and b"_dl_fini: Assertion" in err)


def run(command, **how):
    """subprocess.run(command, stdout=PIPE, stderr=PIPE, **how), tried up to
    TRIES times in all while Wine fails it."""
    for attempt in range(1, TRIES + 1):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **how)
        if not is_wines(done.returncode, done.stdout, done.stderr):
            break
        sys.stderr.write(f"Wine failed {' '.join(command)}, status {done.returncode}"
                         f" (try {attempt} of {TRIES})\n")
    return done


def main():
    done = run(sys.argv[1:], stdin=subprocess.DEVNULL)
    sys.stdout.buffer.write(done.stdout)
    sys.stdout.flush()
    sys.stderr.buffer.write(done.stderr)
    return done.returncode


if __name__ == "__main__":
    sys.exit(main())
