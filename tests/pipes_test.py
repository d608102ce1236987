"""prankshell through pipes, byte for byte: the dialogue (the banner, the
session in tests/data that draws every text of the reply table, the blanks,
the generator's draws, long lines, carriage returns, Ctrl-Z, the end of
input, EXIT), and the streams themselves (errors and exit status, a reader
that goes away, endless input in constant memory, replies before the next
line, non-blocking and short writes, interrupted calls, writes to a
terminal).

Every expected byte is written out here by hand, or in tests/data; none is
captured from the program as the test runs. The reply table's texts come
from tests/data alone, so that a reworded reply changes nothing here.
Usage: pipes_test.py [EMULATOR...] PATH-TO-PRANKSHELL [-- TEST...]

A program built for Windows (a .exe, run under an emulator such as Wine)
must end its lines with CR LF, and has no signals and no non-blocking pipes.
So must one for DOS (a .COM, run in DOSBox by tests/helpers/dosbox_run.py, which
hands it its input and takes its output through files): for it, only the
dialogue is tried, as what is tried on the streams themselves would try the
wrapper.

The reasons in the reports are the system's own: on Windows its texts for
the codes, in its language, from the helper that the setting
PRANKSHELL_WINDOWS_REASON names (tests/helpers/windows_reason.cpp); without one,
only the reports' form is checked. Under Wine, a run that Wine itself
failed is made again (tests/helpers/wine_failures.py).
"""
import fcntl
import itertools
import os
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402
import wine_failures  # noqa: E402

COMMAND = None
WINDOWS = False
DOS = False

BANNER = b"\n" + b"Systems Error.....\a\n" * 7 + b"Systems Error.....\n\n"
START = BANNER + b" \n"
P = b"C:\\>"
BAD = b"Bad command or file name\n\n"
BYE = b"\nSo long, SUCKER!!!\n"
# Each line of the session in tests/data that draws every text of the table,
# upper-cased, with its answer (two newlines after a text).
EXCHANGES = harness.every_exchange()


def texts_of(key):
    """The answers to key in the session, each once, in the order they came."""
    return list(dict.fromkeys(answer for typed, answer in EXCHANGES if typed == key))


def first_answers():
    """The text 0 of the rows of the session's first two lines that draw
    (lines of a key answered there with more than one text): the first two
    draws of every run are 0 (Draws below)."""
    drawing = [(typed, answer) for typed, answer in EXCHANGES if len(texts_of(typed)) > 1]
    return dict(drawing[:2])


CLS, = texts_of(b"CLS")
WHOAMI, = texts_of(b"WHOAMI")
# The text that a fresh run answers to its first dir.
FIRST_DIR = first_answers().get(b"DIR")
assert FIRST_DIR, "dir is not among the first two lines that draw in tests/data/every_text.in"


def plain(out):
    """The program's output with the platform's line ends turned into
    newlines, once it is checked that every line ends in that way. As no
    text of the program holds a carriage return, this keeps every byte's
    meaning: the test of the plain output is a test of the bytes."""
    if not (WINDOWS or DOS):
        return out
    bare = out.replace(b"\r\n", b"")
    if b"\r" in bare or b"\n" in bare:
        raise AssertionError(f"a line end other than CR LF in {out!r}")
    return out.replace(b"\r\n", b"\n")


def shown(text):
    """What text is when the program writes it."""
    return text.replace(b"\n", b"\r\n") if WINDOWS or DOS else text


def run_program(command, **how):
    """subprocess.run with stdout and stderr piped; under Wine, tried again
    if Wine itself failed the program's start or exit."""
    if WINDOWS:
        return wine_failures.run(command, timeout=20, **how)
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20,
                          **how)


def run(typed, stdin=None):
    """Runs the program on the bytes typed, or on stdin if given, and returns
    (stdout, stderr, status), with plain line ends."""
    where = {"input": typed} if stdin is None else {"stdin": stdin}
    done = run_program(COMMAND, **where)
    return plain(done.stdout), plain(done.stderr), done.returncode


def windows_reason(code):
    """The system's own text for a Windows error code, in its language and
    code page, from the helper that PRANKSHELL_WINDOWS_REASON names, run as
    the program is; None without one, and then only the report's form is
    checked."""
    helper = os.environ.get("PRANKSHELL_WINDOWS_REASON")
    if not helper:
        return None
    done = run_program([*COMMAND[:-1], helper, str(code)])
    assert done.returncode == 0 and done.stdout.endswith(b"\n"), done
    return done.stdout[:-1]


def lines(*typed):
    return b"".join(line.encode() + b"\n" for line in typed)


class Case(unittest.TestCase):
    maxDiff = None

    def dialogue(self, stdin, *answers):
        """Checks that stdin is answered by START, then a prompt before each answer."""
        out, err, status = run(stdin)
        case = f"for {stdin[:60]!r}"
        harness.assert_same(out, START + b"".join(P + a for a in answers), "output " + case)
        self.assertEqual((err, status), (b"", 0), "stderr and status " + case)

    def read_until(self, fd, ending, seconds=10):
        """Reads from fd until what came ends with ending, within seconds, and
        returns it with plain line ends."""
        got = b""
        ending = shown(ending)
        deadline = time.monotonic() + seconds
        while not got.endswith(ending):
            left = deadline - time.monotonic()
            self.assertGreater(left, 0, f"no {ending!r} after {seconds} s; output so far: "
                                        + harness.show(got))
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 4096)
                self.assertTrue(chunk, f"no {ending!r} before the output ended; output: "
                                + harness.show(got))
                got += chunk
        return plain(got)

    def read_at_least(self, fd, size, got=b""):
        """Adds to got what fd gives until it holds size bytes or more."""
        while len(got) < size:
            chunk = os.read(fd, 1 << 16)
            self.assertTrue(chunk, f"output ended after {len(got)} bytes of {size}: "
                            + harness.show(got))
            got += chunk
        return got


class OwnStreams(Case):
    """Tests of the streams themselves, which a program in DOSBox does not
    see: there they are files that the wrapper fills and empties."""

    def setUp(self):
        if DOS:
            self.skipTest("in DOSBox the program's streams are the wrapper's files")
        super().setUp()


class Session(Case):
    def test_start_up_banner(self):
        self.assertEqual(len(BANNER), 161)
        self.assertEqual(BANNER.count(b"\a"), 7)
        self.assertEqual(BANNER.count(b"Systems Error....."), 8)
        self.dialogue(b"", BYE)

    def test_every_text_of_the_table(self):
        # Every row's keys, near misses, silent lines, and each five-way
        # row's five texts: against the one copy of what they answer.
        typed, want = harness.every_text()
        out, err, status = run(typed)
        harness.assert_same(out, want, "output for tests/data/every_text.in")
        self.assertEqual((err, status), (b"", 0))

    def test_a_long_session_comes_out_whole(self):
        # Over fifty full blocks of output, each turned CR LF where it must
        # be, and long input read in many blocks.
        self.dialogue(lines(*["cls", "whoami"] * 1500, "exit"),
                      *[CLS, WHOAMI] * 1500, BYE)

    def test_blanks(self):
        self.dialogue(lines(*(" " * n for n in range(1, 10))),
                      b"", b"", b"", b"", b"", b"", BAD, BAD, BAD, BYE)


class Draws(Case):
    def answers(self, *typed):
        out, _, _ = run(lines(*typed))
        self.assertTrue(out.startswith(START + P) and out.endswith(P + BYE), out)
        return out[len(START + P):-len(P + BYE)].split(P)

    def assertDrawn(self, got, want):
        """Checks the answers got against want: for each, its bytes, or (key,
        draw) for a text of key's row, the one that draw gives. The session
        in tests/data has the texts but not their numbers, so two drawn
        answers must be the same text exactly where they are the same row's
        same draw."""
        shown = "\n".join(f"{n:3} {w!r}: {g!r}" for n, (w, g) in enumerate(zip(want, got), 1))
        self.assertEqual(len(got), len(want), shown)
        for n, (w, g) in enumerate(zip(want, got), 1):
            if isinstance(w, bytes):
                self.assertEqual(g, w, f"answer {n}:\n{shown}")
            else:
                self.assertIn(g, texts_of(w[0]), f"answer {n}, not a text of {w[0]!r}:\n{shown}")
        drawn = [(n, w, g) for n, (w, g) in enumerate(zip(want, got), 1) if isinstance(w, tuple)]
        for (n1, w1, g1), (n2, w2, g2) in itertools.combinations(drawn, 2):
            self.assertEqual(g1 == g2, w1 == w2, f"answers {n1} and {n2} should be "
                             + ("the same" if w1 == w2 else "different") + f":\n{shown}")

    def test_the_first_twenty_draws_are_the_same_in_every_run(self):
        draws = [0, 0, 1, 0, 1, 1, 2, 0, 3, 4, 1, 2, 0, 3, 2, 0, 0, 4, 3, 3]
        # Two runs as one list, so that the second must draw as the first.
        self.assertDrawn(self.answers(*["ver"] * 20) + self.answers(*["ver"] * 20),
                         [(b"VER", d) for d in draws] * 2)

    def test_lines_without_a_five_way_reply_draw_nothing(self):
        self.assertDrawn(self.answers("dir", "cls", "xyz", "", " ", "whoami", "dir", "dir"),
                         [FIRST_DIR, CLS, BAD, b"", b"", WHOAMI, (b"DIR", 0), (b"DIR", 1)])

    def test_all_five_way_rows_share_one_sequence(self):
        # The first two draws are 0 and 0, so only a third line tells one
        # sequence from a sequence per row: its text is the other run's.
        self.assertDrawn(self.answers("dir", "dir", "time") + self.answers("time", "time", "dir"),
                         [(b"DIR", 0), (b"DIR", 0), (b"TIME", 1),
                          (b"TIME", 0), (b"TIME", 0), (b"DIR", 1)])


class Lines(Case):
    def test_long_lines_come_in_pieces_of_79(self):
        x = "x" * 79
        # 79: whole, then its newline alone, an empty line: two prompts in a row.
        self.dialogue(lines(x), BAD, b"", BYE)
        self.dialogue(lines("y" * 80), BAD, BAD, BYE)
        self.dialogue(lines("z" * 100), BAD, BAD, BYE)
        self.dialogue(lines(x + "dir"), BAD, FIRST_DIR, BYE)
        self.dialogue(lines(x + x + "cls"), BAD, BAD, CLS, BYE)

    def test_carriage_returns_never_reach_the_line(self):
        self.dialogue(b"dir\r\nwhoami\r\n\r\n", FIRST_DIR,
                      WHOAMI, b"", BYE)
        self.dialogue(b"d\ri\rr\n", FIRST_DIR, BYE)
        # They do not count towards the 79 either.
        self.dialogue(b"\r" * 100 + b"x" * 79 + b"\r\n", BAD, b"", BYE)

    def test_bytes_past_ascii_are_taken_as_typed(self):
        self.dialogue(b"d\xefr\n\x80\xff\xe9\n", BAD, BAD, BYE)

    def test_a_line_ends_at_its_first_nul(self):
        self.dialogue(b"dir\0xyz\n\0dir\n", FIRST_DIR,
                      b"", BYE)

    def test_ctrl_z_ends_the_input(self):
        self.dialogue(b"whoami\x1a\nexit\n", WHOAMI, BYE)
        self.dialogue(b"who\x1aami\nexit\n", BAD, BYE)
        self.dialogue(b"\x1adir\n", BYE)
        # Early in a line that goes on after it.
        self.dialogue(b"dir\x1ahelp\nexit\n", FIRST_DIR, BYE)

    def test_end_of_input(self):
        for stdin in (b"xyz", b"xyz\n"):
            self.dialogue(stdin, BAD, BYE)
        self.dialogue(b"whoami", WHOAMI, BYE)
        # Ten bytes: a line too long for a key, with no newline to end it.
        self.dialogue(b"DOSSHELL /", BAD, BYE)
        self.dialogue(b"\n", b"", BYE)
        out, err, status = run(None, stdin=subprocess.DEVNULL)
        self.assertEqual((out, err, status), (START + P + BYE, b"", 0))

    def test_exit_in_any_case_but_nothing_more_or_less(self):
        for word in ("exit", "Exit", "EXIT", "eXiT"):
            self.dialogue(lines(word, "dir", "whoami"), BYE)
        for near in ("EXIT ", " EXIT", "EXIT NOW", "EXIT\t", "EXITS", "EXI", "QUIT", "BYE"):
            self.dialogue(lines(near, "exit"), BAD, BYE)

    def test_text_after_exit_is_not_answered(self):
        out, _, _ = run(lines("exit") + b"d" * 100000)
        harness.assert_same(out, START + P + BYE)


def in_shell(redirections):
    """Runs the program with the shell's redirections applied to it, and
    returns (stdout, stderr, status) as run does."""
    done = run_program(["sh", "-c", f'exec "$@" {redirections}', "sh", *COMMAND])
    return plain(done.stdout), plain(done.stderr), done.returncode


def memory_kib(pid):
    """(peak resident, private) KiB of a running process. The private part,
    its anonymous pages in memory or swapped, is counted page by page, so
    that nothing but the program moves it; the peak also holds pages of its
    code and libraries, which fault-around maps as the page cache, shared
    with every other process, allows, now and then a few pages late."""
    with open(f"/proc/{pid}/status") as f:
        peak = int(next(line for line in f if line.startswith("VmHWM:")).split()[1])
    with open(f"/proc/{pid}/smaps_rollup") as f:
        fields = dict(line.split()[:2] for line in f if line.split()[0].endswith(":"))
    return peak, int(fields["Anonymous:"]) + int(fields["Swap:"])


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def wait_measured(proc, seconds):
    """Waits for proc within seconds; returns its status and peak resident KiB."""
    deadline = time.monotonic() + seconds
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, usage.ru_maxrss
        if time.monotonic() > deadline:
            proc.kill()
            proc.wait()
            raise AssertionError(f"still running after {seconds} s")
        time.sleep(0.01)


# Windows's codes for what Wine makes of the failures below.
ERROR_INVALID_FUNCTION = 1
ERROR_INVALID_HANDLE = 6
ERROR_DISK_FULL = 112
ERROR_PIPE_NOT_CONNECTED = 233


class Status(OwnStreams):
    # The reasons are the system's own, in its language: the C library's on
    # POSIX, and on Windows what the system says for the code.
    def assertReport(self, err, what, posix, windows_code):
        """Checks that err is the one line that reports a failure to what."""
        form = b"prankshell: " + what + b" error: "
        reason = windows_reason(windows_code) if WINDOWS else posix
        if reason is None:
            self.assertRegex(err, b"^" + re.escape(form) + b"[^\n]+\n$")
        else:
            self.assertEqual(err, form + reason + b"\n")

    def test_output_that_cannot_be_written_ends_even_endless_input(self):
        for redirect, posix, windows in (
                ("> /dev/full", b"No space left on device", ERROR_DISK_FULL),
                (">&-", b"Bad file descriptor", ERROR_INVALID_HANDLE)):
            with self.subTest(stdout=redirect):
                _, err, status = in_shell(redirect + " < /dev/zero")
                self.assertReport(err, b"write", posix, windows)
                self.assertEqual(status, 1)

    def test_input_that_cannot_be_read(self):
        for redirect, posix, windows in (("< /", b"Is a directory", ERROR_INVALID_FUNCTION),
                                         ("<&-", b"Bad file descriptor", ERROR_INVALID_FUNCTION)):
            with self.subTest(stdin=redirect):
                out, err, status = in_shell(redirect)
                self.assertEqual((out, status), (START + P + BYE, 1))
                self.assertReport(err, b"read", posix, windows)

    def test_a_reader_that_goes_away_ends_the_program_at_once(self):
        for ignored, status, err in ((False, -signal.SIGPIPE, b""),
                                     (True, 1, b"Broken pipe")):
            if WINDOWS:
                # No signals there: the write fails and says so.
                status, err = 1, b"Pipe not connected"
            with self.subTest(sigpipe_ignored=ignored):
                # Endless input, so only the lost reader can end it.
                proc = subprocess.Popen(
                    ["sh", "-c", ('trap "" PIPE; ' if ignored else "") + 'exec "$@" </dev/zero',
                     "sh", *COMMAND], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    # Then its output goes on for ever, so wait for a start only.
                    self.read_at_least(proc.stdout.fileno(), len(shown(START + P)))
                    proc.stdout.close()
                    self.assertEqual(proc.wait(timeout=10), status)
                    got = plain(proc.stderr.read())
                    if err:
                        self.assertReport(got, b"write", err, ERROR_PIPE_NOT_CONNECTED)
                    else:
                        self.assertEqual(got, b"")
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    proc.stderr.close()


class Endless(OwnStreams):
    def test_nul_bytes_without_end_in_constant_memory(self):
        with open("/dev/zero", "rb") as zero:
            proc = subprocess.Popen(COMMAND, stdin=zero, stdout=subprocess.PIPE)
        try:
            out = proc.stdout.fileno()
            start = shown(START)
            rest = self.read_at_least(out, len(start))
            self.assertEqual(rest[:len(start)], start)
            rest = rest[len(start):]
            # Each 79 NULs are a line that ends at once: silent, so only
            # prompts come. Read about a million of them.
            seen = []
            for count in (1 << 14, 1 << 20):
                for _ in range(count // 1024):
                    rest = self.read_at_least(out, 4096, rest)
                    self.assertEqual(rest[:4096], P * 1024)
                    rest = rest[4096:]
                seen.append(memory_kib(proc.pid))
            said = f"(peak, private) KiB after 16 Ki and 1 Mi lines: {seen}"
            # Not a page more of its own; and its peak within the budget of
            # a long run, as measure holds it.
            self.assertLessEqual(seen[1][1], seen[0][1], said)
            self.assertLess(seen[1][0] - seen[0][0], 1024, said)
        finally:
            proc.kill()
            proc.wait()
            proc.stdout.close()

    def test_a_50_mb_line_comes_in_pieces_in_constant_memory(self):
        size = 50_000_000
        pieces = -(-size // 79)
        with tempfile.TemporaryDirectory() as folder:
            peaks = []
            for name, typed in (("short", lines("xyz")), ("long", b"x" * size)):
                stdin, stdout = os.path.join(folder, name), os.path.join(folder, name + ".out")
                with open(stdin, "wb") as f:
                    f.write(typed)
                with open(stdin, "rb") as i, open(stdout, "wb") as o:
                    status, kib = wait_measured(subprocess.Popen(COMMAND, stdin=i, stdout=o), 60)
                self.assertEqual(status, 0)
                peaks.append(kib)
            with open(stdout, "rb") as f:
                self.assertEqual(plain(f.read()), START + (P + BAD) * pieces + P + BYE)
        # Holding the line, or a growing part of it, would add megabytes.
        self.assertLess(peaks[1] - peaks[0], 1024)


class Coprocess(OwnStreams):
    """Talks to the program one line at a time, as a person would.

    Nothing more is written until the next prompt has arrived, so this hangs
    (up to the deadline) if output is held back while the program waits."""

    def test_each_reply_arrives_before_the_next_line_is_typed(self):
        proc = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        out = proc.stdout.fileno()
        try:
            self.assertEqual(self.read_until(out, P), START + P)
            for typed, answer in ((b"dir\n", FIRST_DIR),
                                  (b"\n", b""), (b"xyz\n", BAD)):
                proc.stdin.write(typed)
                proc.stdin.flush()
                self.assertEqual(self.read_until(out, P), answer + P)
            proc.stdin.write(b"exit\n")
            proc.stdin.flush()
            self.assertEqual(self.read_until(out, BYE), BYE)
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdin.close()
            proc.stdout.close()


class NonBlocking(OwnStreams):
    def test_streams_left_non_blocking_are_waited_on(self):
        if WINDOWS:
            self.skipTest("Windows has no non-blocking descriptors to inherit")
        in_r, in_w = os.pipe()
        out_r, out_w = os.pipe()
        # A pipe of one page, which the replies overfill many times.
        fcntl.fcntl(out_w, fcntl.F_SETPIPE_SZ, 4096)
        os.set_blocking(in_r, False)
        os.set_blocking(out_w, False)
        proc = subprocess.Popen(COMMAND, stdin=in_r, stdout=out_w)
        os.close(in_r)
        os.close(out_w)
        try:
            # The program now waits on an empty pipe that would say EAGAIN,
            # and should spend no processor time on it.
            self.assertEqual(self.read_until(out_r, P), START + P)
            before = cpu_ticks(proc.pid)
            time.sleep(1)
            self.assertLessEqual(cpu_ticks(proc.pid) - before, 1)
            os.write(in_w, lines(*["whoami"] * 4000, "exit"))
            self.assertEqual(self.read_until(out_r, BYE, seconds=30),
                             (WHOAMI + P) * 4000 + BYE)
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(in_w)
            os.close(out_r)


class SlowReader(OwnStreams):
    def test_short_writes_are_finished_not_repeated(self):
        if WINDOWS:
            self.skipTest("Windows has no non-blocking descriptors to inherit")
        # A socket on loopback with small buffers, non-blocking, read a
        # little at a time: writes to it come back short, or with EAGAIN.
        # (A pipe's writes of a page or less are all or nothing; so, here,
        # are a Unix socket's.)
        with socket.socket() as listener:
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            theirs = socket.socket()
            theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1024)
            theirs.connect(listener.getsockname())
            ours, _ = listener.accept()
        theirs.setblocking(False)
        with tempfile.TemporaryFile() as typed:
            typed.write(lines(*["whoami"] * 4000, "exit"))
            typed.seek(0)
            proc = subprocess.Popen(COMMAND, stdin=typed, stdout=theirs.fileno())
        theirs.close()
        want = shown(START + (P + WHOAMI) * 4000 + P + BYE)
        got = b""
        try:
            # Up to the end, or to more than is due: bytes written again may
            # never stop coming.
            while len(got) <= len(want) and (chunk := ours.recv(300)):
                got += chunk
                time.sleep(0.002)
            self.assertEqual(got, want)
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            ours.close()


class Traced(OwnStreams):
    """The program's system calls, seen and changed by strace."""

    def setUp(self):
        super().setUp()
        self.strace = shutil.which("strace")
        if WINDOWS or len(COMMAND) > 1 or not self.strace:
            self.skipTest("needs strace and a native program")
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        # The same addresses each run, where the machine allows it, so that
        # the sanitizers' runtime reads its map of them (/proc/self/maps) in
        # as many calls each time.
        setarch = shutil.which("setarch")
        fixed = setarch and subprocess.run([setarch, "-R", "true"],
                                           capture_output=True).returncode == 0
        self.fixed_layout = [setarch, "-R"] if fixed else []

    def traced(self, options, typed, stdout=subprocess.PIPE):
        """Runs the program under strace with options on the bytes typed;
        returns its stdout, status and the calls traced, each as (name, fd,
        bytes, result)."""
        trace = os.path.join(self.folder.name, "trace")
        # The bytes stand in the pipe, and its end, before the program
        # starts: its calls are then the same on every run, however busy the
        # machine, which the k-th call that a case interrupts relies on.
        given, into = os.pipe()
        with open(into, "wb") as f:
            f.write(typed)
        with open(given, "rb") as pipe:
            done = subprocess.run([*self.fixed_layout, self.strace, "-o", trace, "-xx",
                                   "-s", "65536", "-e", "signal=none", *options, *COMMAND],
                                  stdin=pipe, stdout=stdout, stderr=subprocess.PIPE, timeout=20,
                                  # LeakSanitizer cannot work under a tracer.
                                  env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
        self.assertEqual(done.stderr, b"")
        calls = []
        with open(trace) as f:
            for line in f:
                found = re.match(r'(\w+)\((?:\[\{fd=)?(\d+)(?:, "([^"]*)")?.*\) += (.*)', line)
                if found:
                    name, fd, data, result = found.groups()
                    data = bytes.fromhex(data.replace("\\x", "")) if data else None
                    calls.append((name, int(fd), data, result))
        return done.stdout, done.returncode, calls

    def test_interrupted_calls_are_made_again(self):
        # Without EXIT, so that the input is read twice: the lines, then
        # its end.
        typed = lines("dir", "whoami")
        want = START + P + FIRST_DIR \
            + P + WHOAMI + P + BYE

        def nth(calls, name, fd, k):
            """Which call of name, counting every fd, is its k-th on fd."""
            of_name = [c for c in calls if c[0] == name]
            on_fd = [i for i, c in enumerate(of_name) if c[1] == fd]
            return on_fd[k - 1] + 1

        # The second read and the second write of the dialogue fail with
        # EINTR; or its second read says EAGAIN, so that the program waits
        # in poll, whose first call is interrupted.
        def counted():
            _, _, calls = self.traced(["-e", "trace=read,write,poll"], typed)
            read, write = nth(calls, "read", 0, 2), nth(calls, "write", 1, 2)
            return {"read": [f"inject=read:error=EINTR:when={read}"],
                    "write": [f"inject=write:error=EINTR:when={write}"],
                    "poll": [f"inject=read:error=EAGAIN:when={read}",
                             "inject=poll:error=EINTR:when=1"]}

        injections = counted()
        for call in ("read", "write", "poll"):
            with self.subTest(interrupted=call):
                for _ in range(3):
                    injected = injections[call]
                    options = ["-e", "trace=read,write,poll"]
                    for one in injected:
                        options += ["-e", one]
                    out, status, got = self.traced(options, typed)
                    interrupted = [c[0] for c in got if c[3].startswith("-1 EINTR")]
                    # The sanitizers' runtime reads its own files (/proc's)
                    # before and between the dialogue's reads, where the
                    # addresses are not fixed now and then a call more or
                    # less: a count that hit another file's read, or none, is
                    # counted again.
                    hit = [c for c in got if "INJECTED" in c[3]]
                    if hit and all(c[1] == (1 if call == "write" else 0) for c in hit):
                        break
                    injections = counted()
                self.assertIn(call, interrupted,
                              f"{injected} interrupted nothing; the calls on fds 0 and 1:\n"
                              + "\n".join(map(repr, (c for c in got if c[1] in (0, 1)))))
                self.assertEqual((plain(out), status), (want, 0))

    def test_each_write_to_a_screen_is_on_it_at_once(self):
        # On a terminal every text goes out as it is written, each in a write
        # of its own; behind a pipe they wait for the read.
        control, terminal = pty.openpty()
        self.addCleanup(os.close, control)
        try:
            _, status, calls = self.traced(["-e", "trace=write"], lines("dir", "exit"),
                                           stdout=terminal)
        finally:
            os.close(terminal)
        clear = b"\033[H\033[2J"
        self.assertEqual(status, 0)
        self.assertEqual([c[2] for c in calls if c[1] == 1],
                         [clear, BANNER, clear, b" ", b"\n", P,
                          FIRST_DIR[:-2], b"\n\n", P, BYE])


if __name__ == "__main__":
    COMMAND = harness.program_named(harness.command_line("[EMULATOR...] PATH-TO-PRANKSHELL"))
    WINDOWS = COMMAND[-1].endswith(".exe")
    DOS = COMMAND[-1].upper().endswith(".COM")
    unittest.main(verbosity=2)
