"""What the Python test programs share: their command line, the one bounded
wait that polls, the first difference between two transcripts, and the
session that draws every text of the reply table.

Every test program takes its own arguments, then "--", then unittest's:
names of tests (Session.test_blanks), -k PATTERN, -f. So one test runs as

    python3 tests/pipes_test.py build/test/prankshell -- Session.test_blanks
"""
import os
import sys
import time

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")


def command_line(usage, count=None):
    """The words of the command line before its first "--", which are the
    test program's own; those after it are left in sys.argv for unittest.
    With count, exactly that many own words are wanted, else usage is
    shown."""
    words = sys.argv[1:]
    at = words.index("--") if "--" in words else len(words)
    own, sys.argv[1:] = words[:at], words[at + 1:]
    if count is not None and len(own) != count or count is None and not own:
        sys.exit(f"usage: {os.path.basename(sys.argv[0])} {usage} [-- TEST...]")
    return own


def program_named(words):
    """words, [EMULATOR...] PROGRAM, with the program's path made absolute;
    it must exist, so that a test's name put where the program goes is
    told apart."""
    program = os.path.abspath(words[-1])
    if not os.path.isfile(program):
        sys.exit(f"no program at {words[-1]}: the program comes last, and the tests to run"
                 f" after \"--\", as in\n  {os.path.basename(sys.argv[0])} [EMULATOR...]"
                 " PROGRAM -- Session.test_blanks")
    return words[:-1] + [program]


def show(seen):
    """What was seen, for a failure message: rows numbered from 1, bytes as
    their last 3,000 written out, text as it is."""
    if isinstance(seen, (list, tuple)):
        used = len(seen)
        while used and seen[used - 1] == "":
            used -= 1
        shown = [f"{n:3}|{row}" for n, row in enumerate(seen[:used], 1)]
        if used < len(seen):
            shown.append(f"    (rows {used + 1} to {len(seen)} empty)")
        return "\n".join(shown)
    if isinstance(seen, str):
        return seen[-3000:]
    if isinstance(seen, bytes):
        return repr(seen[-3000:])
    return str(seen)


def wait_for(test, what, seconds=10, seen=None, running=None, every=0.02):
    """Tries test() until it gives something true, and returns that. Gives
    up after seconds, or as soon as running() is false, once test has been
    tried on what the program left; then fails with what seen() shows: the
    screen, the rows, the output so far."""
    deadline = time.monotonic() + seconds
    while True:
        alive = running is None or running()
        value = test()
        if value:
            return value
        if not alive:
            why = "before the program ended"
            break
        if time.monotonic() > deadline:
            why = f"after {seconds} s"
            break
        time.sleep(every)
    message = f"no {what} {why}"
    if seen is not None:
        message += "; last seen:\n" + show(seen())
    raise AssertionError(message)


def lines_of(text):
    """A transcript as its lines, each with its line end; rows as they are."""
    if isinstance(text, (bytes, str)):
        return text.splitlines(keepends=True)
    return list(text)


def first_difference(got, want, around=3):
    """Where got first differs from want, and their lines around it; None if
    they are the same."""
    if got == want:
        return None
    got, want = lines_of(got), lines_of(want)
    at = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
    first, last = max(0, at - around), at + around + 1

    def near(lines):
        shown = [f"{'>' if i == at else ' '}{i + 1:5} {lines[i]!r}"
                 for i in range(first, min(last, len(lines)))]
        if at >= len(lines):
            shown.append(f">{at + 1:5} (nothing: it ends)")
        return "\n".join(shown)

    return (f"first difference at line {at + 1} ({len(want)} lines expected, {len(got)} got)\n"
            f"expected:\n{near(want)}\ngot:\n{near(got)}")


def assert_same(got, want, what="the output"):
    """Fails, showing the first differing line and its neighbours, unless
    got (bytes, text, or a list of rows) is want."""
    difference = first_difference(got, want)
    if difference:
        raise AssertionError(f"{what}: {difference}")


def every_text():
    """The session that draws every text of the reply table: the lines
    typed, as bytes, and what the program writes for them through a pipe."""
    with open(os.path.join(DATA, "every_text.in"), "rb") as f:
        typed = f.read()
    with open(os.path.join(DATA, "every_text.out"), "rb") as f:
        return typed, f.read()
