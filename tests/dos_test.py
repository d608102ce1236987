"""The DOS program in DOSBox, at its keyboard, run by a parent of the
tests' own, and on a full disk.

At the keyboard: keys typed with xdotool into DOSBox's window on an Xvfb of
the test's own, and the screen read back from video memory by DUMP.COM,
run in the same DOSBox right after the session. The same keys go
to the native program in tmux at 80 by 25, and every row must be the same.
DOS's line input is DOS's own: its echo and its editing.

On a full disk: output redirected to a file of a drive that is a folder
here, where the file is a link to /dev/full, so that DOS's writes come back
short.

Usage: dos_test.py PRANKSHL.COM DUMP.COM SETATTR.COM PARENT.COM NATIVE [-- TEST...]
NATIVE is a native prankshell to compare with; the setting
PRANKSHELL_NATIVE, if given, names another.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import dosbox_run  # noqa: E402
import harness  # noqa: E402
import xvfb  # noqa: E402

PROGRAM = DUMP = SETATTR = PARENT = NATIVE = None
WAIT_SECONDS = 30
P = "C:\\>"

CONF = dosbox_run.SETTINGS + """[autoexec]
@echo off
mount c "{folder}"
c:
{before}
{run}
DUMP.COM
exit
"""


DISPLAY = None


def screen_rows(cells):
    """The rows of a screen as DUMP.COM and PARENT.COM write it, a byte of
    columns and a byte of rows before the cells: (text, attributes) each."""
    columns, height = cells[0], cells[1]
    cells = cells[2:]
    assert len(cells) == 2 * columns * height, (columns, height, len(cells))
    width = 2 * columns
    return [(cells[r * width:(r + 1) * width:2].decode("cp437").rstrip(),
             cells[r * width + 1:(r + 1) * width:2]) for r in range(height)]


def in_dosbox(keys, before="", run="PRANKSHL.COM", full=False, typed=b""):
    """Runs the program in DOSBox (by the line run), types keys into it (each
    a string for xdotool type, or ("key", NAME)), and returns the screen after
    it has ended: its rows of (text, attributes). With full,
    drive D: holds OUT.TXT, a link to /dev/full."""
    with tempfile.TemporaryDirectory() as folder:
        for path in (PROGRAM, DUMP, SETATTR):
            shutil.copyfile(path, os.path.join(folder, os.path.basename(path).upper()))
        with open(os.path.join(folder, "IN.TXT"), "wb") as f:
            f.write(typed)
        if full:
            os.mkdir(os.path.join(folder, "d"))
            os.symlink("/dev/full", os.path.join(folder, "d", "OUT.TXT"))
            before = f'mount d "{folder}/d"\n' + before
        conf = os.path.join(folder, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(folder=folder, before=before, run=run))
        env = {**os.environ, "DISPLAY": DISPLAY, "SDL_AUDIODRIVER": "dummy", "HOME": folder}
        log = open(os.path.join(folder, "dosbox.log"), "w")
        dosbox = subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"], env=env,
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        try:
            def xdotool(*args):
                return subprocess.run(["xdotool", *args], env=env, capture_output=True,
                                      text=True, timeout=WAIT_SECONDS).stdout.strip()

            def said():
                with open(log.name) as f:
                    return f.read()[-2000:]

            def running():
                return dosbox.poll() is None

            window = harness.wait_for(
                lambda: xdotool("search", "--name", "DOSBox").split("\n")[0], "DOSBox's window",
                WAIT_SECONDS, running=running,
                seen=lambda: f"windows: {xdotool('search', '--name', '.')!r}; DOSBox said: {said()}")
            # DOSBox names the running program in its title.
            if keys:
                harness.wait_for(lambda: "PRANKSHL" in xdotool("getwindowname", window),
                                 "the program", WAIT_SECONDS, running=running,
                                 seen=lambda: f"title {xdotool('getwindowname', window)!r}")
            xdotool("windowfocus", "--sync", window)
            xdotool("mousemove", "--window", window, "10", "10")
            for key in keys:
                if isinstance(key, tuple):
                    xdotool("key", "--delay", "40", key[1])
                else:
                    xdotool("type", "--delay", "40", key)
            try:
                dosbox.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                raise AssertionError(
                    f"DOSBox did not end within {WAIT_SECONDS} s of the last key; its title"
                    f" {xdotool('getwindowname', window)!r}; DOSBox said: {said()}") from None
        finally:
            if dosbox.poll() is None:
                dosbox.kill()
                dosbox.wait()
            log.close()
        with open(os.path.join(folder, "SCREEN.BIN"), "rb") as f:
            return screen_rows(f.read())


def in_tmux(keys):
    """The rows of the native program in tmux at 80 by 25 after the same
    keys, once it has ended."""
    term = harness.Terminal([NATIVE])
    try:
        term.wait_for(lambda r: r[1] == P, "first prompt")
        names = {"Return": "Enter", "BackSpace": "BSpace", "ctrl+d": "C-d"}
        for key in keys:
            if key == ("key", "Return"):
                term.enter()
            elif isinstance(key, tuple):
                term.type(names[key[1]])
            else:
                term.type("-l", key)
        term.ended()
        return term.rows()
    finally:
        term.close()


def lines(*typed):
    """Keys for lines of text, "\b" for Backspace, each ended by Enter."""
    keys = []
    for line in typed:
        for i, piece in enumerate(line.split("\b")):
            if i:
                keys.append(("key", "BackSpace"))
            if piece:
                keys.append(piece)
        keys.append(("key", "Return"))
    return keys


class Keyboard(unittest.TestCase):
    maxDiff = None

    def test_a_session_leaves_the_screen_as_the_terminal_does(self):
        keys = lines("dir", "", "ver", "x" * 100, "whoami", "dirx\b", "   ", "helo\bp", "cls",
                     "mem", "Exit")
        rows = in_dosbox(keys)
        harness.assert_same([text for text, _ in rows], in_tmux(keys),
                            "DOSBox's screen, against the terminal's")

    def test_ctrl_z_then_enter_ends_the_input(self):
        dos = [text for text, _ in in_dosbox(lines("whoami") + [("key", "ctrl+z"),
                                                                ("key", "Return")])]
        native = in_tmux(lines("whoami") + [("key", "ctrl+d")])
        # DOS echoes the Ctrl-Z, as ^Z (DOSBox as the character of code
        # 26), and the Enter; the terminal echoes nothing of its Ctrl-D,
        # which ends its input.
        self.assertEqual(native[:6], ["", P + "whoami", *harness.answers([NATIVE], "whoami"), "",
                                      P, "So long, SUCKER!!!"])
        self.assertIn(dos[4], (P + "^Z", P + "\x1a"))
        self.assertEqual(dos[:4] + dos[5:7], native[:4] + ["", "So long, SUCKER!!!"])

    def test_the_screen_is_cleared_in_the_colours_under_the_cursor_without_blink(self):
        rows = in_dosbox(lines("exit"), before="SETATTR.COM")
        # 9Eh less the blink bit: yellow on blue, in every cell.
        self.assertEqual({a for _, attributes in rows for a in attributes}, {0x1E})


def native_output(typed):
    """What the native program writes for typed, with DOS's line ends."""
    done = subprocess.run([NATIVE], input=typed, capture_output=True, timeout=WAIT_SECONDS)
    return done.stdout.replace(b"\n", b"\r\n")


def needed_paragraphs():
    """The free memory that the README says the program needs, in
    paragraphs of 16 bytes."""
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
    with open(readme) as f:
        said = re.findall(r"needs a 386 and (\d+) KiB of\s+free memory", f.read())
    assert len(said) == 1, f"the README's figure for free memory: {said}"
    return int(said[0]) * 1024 // 16


class Parent(unittest.TestCase):
    """The program run by PARENT.COM, as a DOS parent can run it: in a block
    of exactly the memory the README says it needs, of one paragraph less,
    and of just over the 64 KiB of its segment, with the registers' upper
    halves left set, in free memory left full of bytes, under hooks that
    change what DOS and the BIOS may change, on handles it cannot use, with
    output to NUL or a file, on a screen of 50 rows, of 132 columns by 25
    and by 43, on page 1, and with the BIOS data area's count of rows at
    0, as a BIOS before the EGA leaves it, on a screen of 50: the clear
    must then take 25, no more and no fewer. DOSBox
    itself hides most of this: it gives SP = FFFEh whatever the block's
    size, and fresh memory is all zeros."""

    maxDiff = None

    def test_each_way_a_parent_can_start_it(self):
        typed = b"dir\r\ncls\r\nexit\r\n"
        said = native_output(typed.replace(b"\r", b""))
        banner = native_output(b"").split(P.encode())[0]
        write_fails = b"prankshell: write error: Access denied\r\n"
        read_fails = b"prankshell: read error: Access denied\r\n"
        no_memory = b"prankshell: start error: Insufficient memory\r\n"
        rows = [*harness.answers([NATIVE], "cls"), "", P, "So long, SUCKER!!!"]
        need = needed_paragraphs()
        # scenario: (status, OUT.TXT, ERR.TXT, None or the screen: its
        # columns, its rows and the rows the clear must take)
        cases = {
            f"block {need}": (0, said, b"", None),
            f"block {need - 1}": (1, b"", no_memory, None),
            "block 4097": (0, said, b"", None),
            "esp": (0, said, b"", None),
            "fill": (0, said, b"", None),
            "readonly": (1, b"", write_fails, None),
            "writeonly": (1, banner + P.encode() + b"\r\nSo long, SUCKER!!!\r\n", read_fails, None),
            "nul": (0, None, b"", None),
            "hooks": (0, None, b"", (80, 25, 25)),
            "tall": (0, None, b"", (80, 50, 50)),
            "page1": (0, None, b"", (80, 25, 25)),
            "wide": (0, None, b"", (132, 25, 25)),
            "wide43": (0, None, b"", (132, 43, 43)),
            "cga": (0, None, b"", (80, 50, 25)),
        }
        with open(PROGRAM, "rb") as f:
            program = f.read()
        with open(PARENT, "rb") as f:
            parent = f.read()
        for name, (status, out, err, screen) in cases.items():
            with self.subTest(scenario=name):
                found = dosbox_run.run_batch(
                    {"PRANKSHL.COM": program, "PARENT.COM": parent, "IN.TXT": typed},
                    f"@echo off\nPARENT.COM {name}\nexit\n", WAIT_SECONDS)
                if "RESULT.TXT" not in found:
                    self.fail("the program never returned to PARENT.COM, which wrote no"
                              f" RESULT.TXT; its output ends {found.get('OUT.TXT', b'')[-80:]!r},"
                              f" its errors {found.get('ERR.TXT')!r}")
                result = dict(line.split(" ", 1) for line in
                              found["RESULT.TXT"].decode().splitlines())
                self.assertEqual(result["status"], str(status), found.get("ERR.TXT"))
                self.assertEqual(result["chain"], "ok")
                if name.startswith("block"):
                    # The block EXEC gives: the largest free one.
                    self.assertEqual(result["largest"], name.split()[1])
                self.assertEqual(found["ERR.TXT"], err)
                if out is not None:
                    self.assertEqual(found["OUT.TXT"], out)
                if "canary" in result:
                    # Nothing past the block but the few bytes that DOSBox
                    # itself pushes at the SP it gives, FFFEh, before the
                    # program's first instruction moves it.
                    count, spread = map(int, result["canary"].split())
                    self.assertLessEqual(spread, 16, result["canary"])
                if screen is None:
                    self.assertEqual(result["screen"], "same")
                    continue
                columns, height, cleared = screen
                seen = screen_rows(found["SCREEN.BIN"])
                texts = [text for text, _ in seen]
                self.assertEqual(result["size"], f"{columns} {height}", texts)
                # Every row the clear takes blank but the program's own;
                # those past it as PARENT.COM filled them; every cell in
                # the colours under the cursor.
                self.assertEqual(texts, rows + [""] * (cleared - len(rows))
                                 + ["#" * columns] * (height - cleared))
                self.assertEqual([" ".join(f"{a:02X}" for a in sorted(set(attributes)))
                                  for _, attributes in seen], ["1E"] * height, texts)
                self.assertEqual(result["cursor"], f"{len(rows)} 0", texts)
                if name == "page1":
                    # Page 0 as it was; page 1, the active one, cleared.
                    self.assertEqual(screen_rows(found["PAGE0.BIN"]),
                                     [("p" * 80, b"\x07" * 80)] * 25)


def dosbox_processes(folder):
    """The DOSBox processes whose command line names folder."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if words and os.path.basename(words[0]) == b"dosbox" and folder.encode() in b" ".join(words):
            found.append(int(pid))
    return found


class Harness(unittest.TestCase):
    def test_a_program_that_never_ends_leaves_nothing_when_its_wrapper_is_killed(self):
        with tempfile.TemporaryDirectory() as folder:
            hang = os.path.join(folder, "HANG.COM")
            with open(hang, "wb") as f:
                f.write(b"\xeb\xfe")
            runs = os.path.join(folder, "runs")
            os.mkdir(runs)
            wrapper = subprocess.Popen([sys.executable, dosbox_run.__file__, hang],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       env={**os.environ, "TMPDIR": runs})
            try:
                harness.wait_for(lambda: dosbox_processes(runs), "DOSBox running", WAIT_SECONDS,
                                 running=lambda: wrapper.poll() is None)
            finally:
                # As a caller's timeout ends it.
                wrapper.kill()
                wrapper.wait()
            harness.wait_for(lambda: not dosbox_processes(runs) and not os.listdir(runs),
                             "DOSBox ended and its folder removed", WAIT_SECONDS,
                             seen=lambda: (dosbox_processes(runs), os.listdir(runs)))


class DiskFull(unittest.TestCase):
    def test_a_short_write_fails_with_a_reason_and_status_1(self):
        # More than DOSBox keeps in its own buffer, which it would write
        # only on closing the file, too late to say it could not.
        rows = in_dosbox([], run="PRANKSHL.COM < IN.TXT > D:\\OUT.TXT\n"
                                    "if errorlevel 1 echo failed", full=True,
                            typed=b"whoami\r\n" * 2000)
        texts = [text for text, _ in rows if text]
        self.assertEqual(texts[-2:], ["prankshell: write error: Disk full", "failed"])


if __name__ == "__main__":
    PROGRAM, DUMP, SETATTR, PARENT, NATIVE = map(os.path.abspath, harness.command_line(
        "PRANKSHL.COM DUMP.COM SETATTR.COM PARENT.COM NATIVE", 5))
    NATIVE = os.environ.get("PRANKSHELL_NATIVE") or NATIVE
    DISPLAY, server = xvfb.start()
    try:
        unittest.main(verbosity=2)
    finally:
        xvfb.stop(server)
