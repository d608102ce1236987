"""The DOS program in DOSBox, at its keyboard and on a full disk.

At the keyboard: keys typed with xdotool into DOSBox's window on an Xvfb of
the test's own, and the 80 by 25 screen read back from video memory by
DUMP.COM, run in the same DOSBox right after the session. The same keys go
to the native program in tmux at 80 by 25, and every row must be the same.
DOS's line input is DOS's own: its echo and its editing.

On a full disk: output redirected to a file of a drive that is a folder
here, where the file is a link to /dev/full, so that DOS's writes come back
short.

Usage: dos_test.py PRANKSHL.COM DUMP.COM SETATTR.COM
The native program is named by the setting PRANKSHELL_NATIVE.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_run  # noqa: E402
import terminal_test  # noqa: E402
import xvfb  # noqa: E402

PROGRAM = DUMP = SETATTR = NATIVE = None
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


def wait_for(test, what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} after {seconds} s")
        time.sleep(0.05)


DISPLAY = None


def in_dosbox(keys, before="", run="PRANKSHL.COM", full=False, typed=b""):
    """Runs the program in DOSBox (by the line run), types keys into it (each
    a string for xdotool type, or ("key", NAME)), and returns the screen after
    it has ended: 25 rows of (text, attributes). With full,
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

            def found():
                if dosbox.poll() is not None:
                    raise AssertionError("DOSBox ended at start: " + said())
                return xdotool("search", "--name", "DOSBox").split("\n")[0]

            try:
                window = wait_for(found, "DOSBox's window")
            except AssertionError as e:
                raise AssertionError(f"{e}; windows: {xdotool('search', '--name', '.')!r};"
                                     f" DOSBox said: {said()!r}") from None
            # DOSBox names the running program in its title.
            if keys:
                wait_for(lambda: "PRANKSHL" in xdotool("getwindowname", window), "the program")
            xdotool("windowfocus", "--sync", window)
            xdotool("mousemove", "--window", window, "10", "10")
            for key in keys:
                if isinstance(key, tuple):
                    xdotool("key", "--delay", "40", key[1])
                else:
                    xdotool("type", "--delay", "40", key)
            dosbox.wait(timeout=WAIT_SECONDS)
        finally:
            if dosbox.poll() is None:
                dosbox.kill()
                dosbox.wait()
            log.close()
        with open(os.path.join(folder, "SCREEN.BIN"), "rb") as f:
            cells = f.read()
    return [(bytes(cells[r * 160:(r + 1) * 160:2]).decode("cp437").rstrip(),
             bytes(cells[r * 160 + 1:(r + 1) * 160:2])) for r in range(25)]


def in_tmux(keys):
    """The rows of the native program in tmux at 80 by 25 after the same
    keys, once it has ended."""
    terminal_test.COMMAND = [NATIVE]
    terminal_test.PROGRAM = NATIVE
    term = terminal_test.Terminal()
    try:
        term.wait_for(lambda r: r[1] == P, "first prompt")
        names = {"Return": "Enter", "BackSpace": "BSpace", "ctrl+d": "C-d"}
        for key in keys:
            if isinstance(key, tuple):
                term.type(names[key[1]])
            else:
                term.type("-l", key)
        assert term.ended() is not None, "the native program did not end"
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
    def test_a_session_leaves_the_screen_as_the_terminal_does(self):
        keys = lines("dir", "", "ver", "x" * 100, "whoami", "dirx\b", "   ", "helo\bp", "cls",
                     "mem", "Exit")
        rows = in_dosbox(keys)
        self.assertEqual([text for text, _ in rows], in_tmux(keys))

    def test_ctrl_z_then_enter_ends_the_input(self):
        dos = [text for text, _ in in_dosbox(lines("whoami") + [("key", "ctrl+z"),
                                                                ("key", "Return")])]
        native = in_tmux(lines("whoami") + [("key", "ctrl+d")])
        # DOS echoes the Ctrl-Z, as ^Z (DOSBox as the character of code
        # 26), and the Enter; the terminal echoes nothing of its Ctrl-D,
        # which ends its input.
        self.assertEqual(native[:6], ["", P + "whoami", "Quendrix 1996", "", P,
                                      "So long, SUCKER!!!"])
        self.assertIn(dos[4], (P + "^Z", P + "\x1a"))
        self.assertEqual(dos[:4] + dos[5:7], native[:4] + ["", "So long, SUCKER!!!"])

    def test_the_screen_is_cleared_in_the_colours_under_the_cursor_without_blink(self):
        rows = in_dosbox(lines("exit"), before="SETATTR.COM")
        # 9Eh less the blink bit: yellow on blue, in every cell.
        self.assertEqual({a for _, attributes in rows for a in attributes}, {0x1E})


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
    PROGRAM, DUMP, SETATTR = map(os.path.abspath, sys.argv[1:4])
    del sys.argv[1:4]
    NATIVE = os.environ.get("PRANKSHELL_NATIVE")
    if not NATIVE:
        sys.exit("dos_keyboard_test: set PRANKSHELL_NATIVE to a native prankshell to compare with")
    DISPLAY, server = xvfb.start()
    try:
        unittest.main(verbosity=2)
    finally:
        xvfb.stop(server)
