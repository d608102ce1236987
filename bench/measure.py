"""Start-up and per-line cost in instructions, and peak memory, of prankshell:
for 10 lines, for 2,000,000 lines and for one line of 50 MB.

Instructions are counted by valgrind's callgrind, so the figures are the same
on every run of the same binary. Memory is the peak resident size reported by
/usr/bin/time -v, with address-space randomisation off (setarch -R); even so
it wanders by some 180 KiB from run to run of the same command. With
--check, exits 1 if a figure is over its budget, or if a long run's peak is
1 MiB or more above the short one's; --static holds a program linked
statically to a budget of its own for start-up.

Usage: measure.py PATH-TO-PRANKSHELL [--check] [--static]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TRUE = "/bin/true"
SESSION_LINES = 200_000
LONG_SESSION_LINES = 2_000_000
# One line of this many bytes and no newline, which comes back in pieces.
LONG_LINE_BYTES = 50_000_000

# A bit of everything a user types: five-way, fixed and silent rows, the
# fallback, empty lines, lines of nine bytes (the longest key) and ten (too
# long for one), a line cut in pieces.
MIX = ["dir", "cls", "xyz", "", "   ", "mem/c", "whoami", "fuck you", "ver", "dir /a /s", "Help",
       "DOSSHELL /", "chkdsk", "a:", "hello world, this is a longer line", "time",
       "Exit now", "graphics", "tree", "date", "x" * 100, "doskey", "path"]

# Start-up reads the environment, the loader's and the C library's, the
# static one's above all: every program runs in the same small one, so that
# the figures do not depend on the shell they are measured from.
ENV = {"PATH": "/usr/bin:/bin"}
VALGRIND = shutil.which("valgrind") or "valgrind"

# How much more the long runs may take at their peak than the short one.
GROWTH_KIB = 1024

BUDGETS = {
    # A program linked statically skips the dynamic loader: --static.
    "start-up, times /bin/true": 0.4 if "--static" in sys.argv[2:] else 1.2,
    "instructions per line": 400,
    "peak memory, times /bin/true": 1.3,
}


def session(path, count):
    """A file of count typed lines, cycling through MIX."""
    with open(path, "wb") as f:
        block = "".join(line + "\n" for line in MIX).encode()
        whole, rest = divmod(count, len(MIX))
        f.write(block * whole)
        f.write("".join(line + "\n" for line in MIX[:rest]).encode())
    return path


def instructions(command, stdin_path):
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run(
            [VALGRIND, "--tool=callgrind", "--callgrind-out-file=/dev/null", *command],
            stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            check=True, env=ENV)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def peak_kib(command, stdin_path):
    """Peak resident KiB: one run with randomisation off, or where that is not
    allowed (some sandboxes refuse it), the least of many runs."""
    def once(prefix):
        with open(stdin_path, "rb") as stdin:
            done = subprocess.run([*prefix, "/usr/bin/time", "-v", *command], stdin=stdin,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                  env=ENV)
        found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
        return int(found.group(1)) if done.returncode == 0 and found else None

    fixed = once(["setarch", "-R"])
    if fixed is not None:
        return fixed
    runs = [once([]) for _ in range(25)]
    if None in runs:
        raise RuntimeError(f"/usr/bin/time -v {' '.join(command)} failed")
    return min(runs)


def heap_allocs(command, stdin_path):
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run([VALGRIND, *command], stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              check=True, env=ENV)
    return int(re.search(r"total heap usage: ([\d,]+) allocs", done.stderr)
               .group(1).replace(",", ""))


def main():
    program = os.path.abspath(sys.argv[1])
    check = "--check" in sys.argv[2:]
    with tempfile.TemporaryDirectory() as folder:
        empty = session(os.path.join(folder, "empty"), 0)
        ten = session(os.path.join(folder, "ten"), 10)
        mixed = session(os.path.join(folder, "mixed"), SESSION_LINES)
        long = session(os.path.join(folder, "long"), LONG_SESSION_LINES)
        one_line = os.path.join(folder, "one-line")
        with open(one_line, "wb") as f:
            f.write(b"x" * LONG_LINE_BYTES)

        true_start = instructions([TRUE], empty)
        start = instructions([program], empty)
        per_line = (instructions([program], mixed) - start) / SESSION_LINES
        true_kib = peak_kib([TRUE], empty)
        ten_kib = peak_kib([program], ten)
        long_kib = peak_kib([program], long)
        line_kib = peak_kib([program], one_line)
        allocs = heap_allocs([program], ten)

    figures = {
        "start-up, times /bin/true": start / true_start,
        "instructions per line": per_line,
        "peak memory, times /bin/true": max(ten_kib, long_kib, line_kib) / true_kib,
    }
    print(f"start-up: {start} instructions; /bin/true: {true_start}")
    print(f"per line: {per_line:.1f} instructions over {SESSION_LINES} mixed lines")
    print(f"peak memory: {ten_kib} KiB for 10 lines, {long_kib} KiB for "
          f"{LONG_SESSION_LINES} lines, {line_kib} KiB for one line of {LONG_LINE_BYTES} "
          f"bytes; /bin/true: {true_kib} KiB")
    print(f"heap: {allocs} allocations")
    failed = False
    for name, budget in BUDGETS.items():
        over = figures[name] > budget
        failed |= over
        print(f"{name}: {figures[name]:.2f} (budget {budget}){'  OVER' if over else ''}")
    # Runs of the same command differ by a few hundred KiB, even with
    # randomisation off; holding a line, or anything for each line, would
    # add megabytes.
    grown = max(long_kib, line_kib) - ten_kib
    if grown >= GROWTH_KIB:
        failed = True
        print(f"peak memory grows with the length of the session or of a line: by {grown} KiB")
    if allocs != 0:
        failed = True
        print("the heap is used")
    return 1 if check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
