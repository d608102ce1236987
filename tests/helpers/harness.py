"""What the Python test programs share: their command line, the bounded
waits that poll (to a deadline, or for as long as work goes on), the first
difference between two transcripts, the session that draws every text of
the reply table, the program's answers through a pipe, and a terminal
(tmux) to run a program in.

Every test program takes its own arguments, then "--", then unittest's:
names of tests (Session.test_blanks), -k PATTERN, -f. So one test runs as

    python3 tests/pipes_test.py build/test/prankshell -- Session.test_blanks
"""
import itertools
import os
import re
import shlex
import subprocess
import sys
import tempfile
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


def wait_for(test, what, seconds=30, seen=None, running=None, every=0.02):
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
    gave_up(f"no {what} {why}", seen)


def gave_up(message, seen):
    """Fails with message, and with what seen() shows, if given."""
    if seen is not None:
        message += "; last seen:\n" + show(seen())
    raise AssertionError(message)


def wait_on_progress(test, progress, what, still=10, seconds=300, seen=None, every=0.02):
    """Tries test() until it gives something true, and returns that, for as
    long as progress(), a description of how far the work has got, keeps
    changing: gives up once it has stood still for still seconds, or after
    seconds in all, and fails saying where it stood, with what seen()
    shows. So a slow machine passes, and a stuck one fails in still
    seconds."""
    start = moved = time.monotonic()
    last = progress()
    while True:
        value = test()
        if value:
            return value
        now = progress()
        if now != last:
            last, moved = now, time.monotonic()
        if time.monotonic() - moved > still:
            why = f"standing still at {last} for {still} s"
            break
        if time.monotonic() - start > seconds:
            why = f"after {seconds} s, at {last}"
            break
        time.sleep(every)
    gave_up(f"no {what}: {why}", seen)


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


def every_exchange():
    """The session that draws every text of the reply table as exchanges:
    each line typed there, upper-cased, with what the program answered it
    (two newlines after a text), up to the line that ended it."""
    typed, out = every_text()
    return list(zip(typed.upper().split(b"\n"), out.split(b"C:\\>")[1:-1]))


def answers(command, *typed, seconds=20):
    """What the program, command a list of words, answers through a pipe in
    a fresh run to each of the lines typed, without the two newlines after
    it: the reply table's texts as a screen shows them."""
    done = subprocess.run(command, input="".join(line + "\n" for line in typed).encode(),
                          capture_output=True, timeout=seconds)
    said = done.stdout.replace(b"\r\n", b"\n").decode().split("C:\\>")[1:-1]
    if len(said) != len(typed):
        raise AssertionError(f"{len(typed)} answers expected from {command[-1]} for {typed!r}: "
                             + show(done.stdout))
    return [answer[:-2] for answer in said]


class Terminal:
    """One tmux server of our own, 80 by 25 (or columns by rows) on a private
    socket, with one command in its only pane."""

    count = itertools.count(1)

    def __init__(self, command, folder=None, piped=None, seconds=30, columns=80, rows=25):
        """Runs command, a list of words, in the pane, from folder (by
        default its last word's, the program's); with piped, it reads those
        bytes from a pipe instead of the terminal. Each wait gives up after
        seconds."""
        self.seconds, self.height = seconds, rows
        self.socket = f"prankshell-test-{os.getpid()}-{next(Terminal.count)}"
        self.folder = tempfile.TemporaryDirectory()
        conf = os.path.join(self.folder.name, "tmux.conf")
        with open(conf, "w") as f:
            # Keep the pane after the program ends, to read its last screen
            # and its exit status, and add no line of tmux's own to it.
            f.write("set -g remain-on-exit on\nset -g remain-on-exit-format ''\n")
        # A shell of our own waits for the program and keeps its status:
        # tmux at times fails to reap a program built with AddressSanitizer.
        self.status_file = os.path.join(self.folder.name, "status")
        if piped is not None:
            typed = os.path.join(self.folder.name, "typed")
            with open(typed, "wb") as f:
                f.write(piped)
            wrapped = ["sh", "-c", 'cat "$1" | { shift; "$@"; echo $? >"$0"; }',
                       self.status_file, typed, *command]
        else:
            wrapped = ["sh", "-c", '"$@"; echo $? >"$0"', self.status_file, *command]
        self.tmux("-f", conf, "new-session", "-d", "-x", str(columns), "-y", str(rows), "-s", "t",
                  "-c", folder or os.path.dirname(command[-1]), shlex.join(wrapped))

    def tmux(self, *args):
        done = subprocess.run(["tmux", "-L", self.socket, *args], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=self.seconds)
        if done.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def rows(self):
        rows = self.tmux("capture-pane", "-p", "-t", "t").split("\n")[:self.height]
        return rows + [""] * (self.height - len(rows))

    def cursor(self):
        """The cursor's column and row."""
        x, y = self.tmux("display", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def running(self):
        """Whether the pane's program still runs."""
        return self.tmux("display", "-p", "-t", "t", "#{pane_dead}").strip() != "1"

    def wait_for(self, test, what, running=None):
        """The rows, once test(rows) holds; fails with the screen if it does
        not within its seconds, or before the pane's program ends (or
        running() turns false)."""
        def look():
            rows = self.rows()
            return rows if test(rows) else None
        return wait_for(look, what, self.seconds, seen=self.rows,
                                running=running or self.running)

    def backgrounds(self):
        """Each row's cells as their background colours, as SGR numbers."""
        screen = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "t").split("\n")[:self.height]
        colour, rows = 49, []
        for line in screen:
            row = []
            for code, char in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
                if char:
                    row.append(colour)
                for n in map(int, code.split(";") if code else []):
                    if n == 0 or 40 <= n <= 49 or 100 <= n <= 107:
                        colour = 49 if n == 0 else n
            rows.append(row)
        return rows

    def type(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def enter(self, prompt="C:\\>"):
        """Enter, and a wait until the program has answered the line: the
        cursor after a fresh prompt in another line of the pane's history,
        or the program ended. A terminal echoes what is typed at once, so a
        key typed sooner would stand in the middle of the answer."""
        def where():
            x, y, history = map(int, self.tmux(
                "display", "-p", "-t", "t", "#{cursor_x} #{cursor_y} #{history_size}").split())
            return x, y, history + y

        before = where()[2]
        self.type("Enter")

        def answered(rows):
            if not self.running():
                return True
            x, y, line = where()
            return rows[y] == prompt and x == len(prompt) and line != before
        self.wait_for(answered, "the answer to a line", running=lambda: True)

    def ended(self):
        """The program's exit status once it has ended and the pane shows all
        it wrote; fails with the screen if either is not within its seconds.
        Our shell writes the status before tmux may have read the last bytes;
        tmux closes the pane only once it has read the terminal to its end."""
        def status():
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    said = f.read()
                if said.endswith("\n"):
                    return [int(said)]
            return None
        said = wait_for(status, "end of the program", self.seconds, seen=self.rows)[0]
        wait_for(lambda: not self.running(), "close of the pane after the program's end",
                 self.seconds, seen=self.rows)
        return said

    def close(self):
        self.tmux("kill-server")
        self.folder.cleanup()
