"""prankshell in a real terminal: tmux, 80 by 25, on a private socket. The
screen after start-up, after a first exchange, after CLS and after EXIT,
the end of input or Ctrl-C; with piped input; Windows's colours; and the
program stopped, brought back and resized as a job of a shell.

Usage: terminal_test.py [EMULATOR...] PATH-TO-PRANKSHELL [-- TEST...]

A program built for Windows (a .exe) is run under its emulator, Wine, whose
console draws on the terminal it was started in.
"""
import os
import sys
import tempfile
import termios
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402
import wine_failures  # noqa: E402

COMMAND = None
PROGRAM = None
WINDOWS = False
# Each wait's bound, which only a fault reaches: a busy machine takes
# seconds to start a program or echo a key, Wine more.
WAIT_SECONDS = 30
WINE_WAIT_SECONDS = 60


def answers(*typed):
    """What the program answers, through a pipe in a fresh run, to each of
    the lines typed: the texts a screen must show, which the pipe tests
    check byte for byte."""
    return harness.answers(COMMAND, *typed, seconds=WAIT_SECONDS)


def started(test, ready, command=None, **how):
    """A terminal running command (the program by default), closed when
    test ends, once ready(term) has held. Under Wine, a start that Wine
    itself failed (wine_failures tells it) is made again, and only such a
    start."""
    command = command or COMMAND
    for attempt in range(1, wine_failures.TRIES + 1):
        term = harness.Terminal(command, seconds=WAIT_SECONDS, **how)
        test.addCleanup(term.close)
        try:
            ready(term)
            return term
        except AssertionError:
            if not (WINDOWS and attempt < wine_failures.TRIES and not term.running()
                    and wine_failures.is_wines_on_screen(term.ended(), term.rows())):
                raise
            wine_failures.said_again(command, 1, attempt)


def showing(term, want, what):
    """The rows, once the first of them are want; fails with the first
    difference if they are not within the terminal's seconds."""
    return harness.wait_for(lambda: term.rows()[:len(want)] == want and term.rows(), what,
                            term.seconds,
                            seen=lambda: harness.first_difference(term.rows()[:len(want)], want))


def first_prompt(term):
    term.wait_for(lambda r: r[1] == "C:\\>", "first prompt")


def in_line_mode(term):
    """Whether the pane's terminal still edits and echoes lines itself, as
    tmux made it."""
    tty = os.open(term.tmux("display", "-p", "-t", "t", "#{pane_tty}").strip(),
                  os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(tty)[3] & (termios.ICANON | termios.ECHO) != 0
    finally:
        os.close(tty)


class Screen(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.term = started(self, first_prompt)
        self.rows = self.term.rows()
        if WINDOWS:
            # Wine's console takes the terminal out of line mode only once
            # the program first reads, just after the prompt. A line typed
            # sooner is echoed by the terminal, its Enter made a line feed,
            # which the console takes for Ctrl+Enter: "whoami^J", and the
            # line never ends.
            self.term.wait_for(lambda r: not in_line_mode(self.term),
                               "Wine's console reading the keys itself")

    def test_start_up_leaves_a_blank_row_then_the_prompt(self):
        self.assertEqual(self.rows, ["", "C:\\>"] + [""] * 23)

    def test_first_exchange(self):
        self.term.type("dir", "Enter")
        rows = self.term.wait_for(lambda r: r[4] == "C:\\>", "second prompt")
        self.assertEqual(rows, ["", "C:\\>dir", *answers("dir"), "", "C:\\>"] + [""] * 20)

    def test_cls_clears_before_it_answers(self):
        self.term.type("whoami", "Enter")
        self.term.wait_for(lambda r: r[4] == "C:\\>", "second prompt")
        self.term.type("cls", "Enter")
        better, = answers("cls")
        self.term.wait_for(lambda r: r[0] == better, better)
        rows = self.term.wait_for(lambda r: r[2] == "C:\\>", f"prompt after {better}")
        self.assertEqual(rows, [better, "", "C:\\>"] + [""] * 22)

    def test_exit_says_farewell_and_ends(self):
        # Each step waited on by itself, so that a failure says which one did
        # not come: the keys echoed (by the terminal, or by Wine's console),
        # the farewell, the end.
        self.term.type("exit", "Enter")
        self.term.wait_for(lambda r: r[1] == "C:\\>exit", "exit echoed")
        self.term.wait_for(lambda r: r[3] == "So long, SUCKER!!!", "farewell")
        self.assertEqual(self.term.ended(), 0, harness.show(self.term.rows()))
        showing(self.term, ["", "C:\\>exit", "", "So long, SUCKER!!!", ""], "screen after exit")

    def test_ctrl_c_at_the_prompt_ends_it_at_once_without_farewell(self):
        # The platform's own interrupt: the program ends where it waits and
        # writes nothing more. The shell around it is interrupted too, by
        # the terminal or by Wine, so the pane ends with no status of ours.
        self.term.type("C-c")
        harness.wait_for(lambda: not self.term.running(), "end of the program at Ctrl-C",
                         self.term.seconds, seen=self.term.rows)
        # A terminal echoes the key; Wine's console does not.
        rows = wine_failures.without_client_errors(self.term.rows()) if WINDOWS else self.term.rows()
        self.assertEqual(rows, ["", "C:\\>" + ("" if WINDOWS else "^C")] + [""] * 23)

    def test_end_of_input_at_the_prompt_says_farewell_and_ends(self):
        if WINDOWS:
            self.skipTest("Wine's console takes Ctrl-Z, which ends the input there, for an edit key")
        self.term.type("C-d")
        self.assertEqual(self.term.ended(), 0, harness.show(self.term.rows()))
        showing(self.term, ["", "C:\\>", "So long, SUCKER!!!", ""], "screen after the end of input")


class PipedInput(unittest.TestCase):
    maxDiff = None

    def test_the_screen_is_the_output_whatever_the_input_is(self):
        # Nothing is echoed, but the screen is still cleared and each text
        # shown as it is written.
        term = started(self, lambda t: self.assertEqual(t.ended(), 0, harness.show(t.rows())),
                       piped=b"dir\nexit\n")
        showing(term, ["", "C:\\>" + answers("dir")[0], "", "C:\\>", "So long, SUCKER!!!"]
                + [""] * 20, "the whole output on the screen")


class Colours(unittest.TestCase):
    """Windows's console clears in the colours that were under the cursor at
    start-up, less the background's intensity, which is the blink bit."""

    def test_blanks_take_the_colours_found_at_start_without_blink(self):
        if not WINDOWS:
            self.skipTest("a POSIX terminal erases in its own colours")
        # cmd's COLOR 9E: yellow on bright blue, over the whole console.
        # By its name alone, from its own folder, where the pane starts: a
        # path with blanks would need cmd's quoting.
        term = started(self, first_prompt,
                       [*COMMAND[:-1], "cmd", "/c", "color 9E && " + os.path.basename(PROGRAM)],
                       folder=os.path.dirname(PROGRAM))
        blue, bright_blue = 44, 104
        rows = term.backgrounds()
        # The blank and the prompt are written in the colours cmd left.
        self.assertEqual([rows[0][0]] + rows[1][:4], [bright_blue] * 5)
        self.assertEqual(set(rows[0][1:] + rows[1][4:]), {blue})
        for row in rows[2:]:
            self.assertEqual(set(row), {blue})


class JobControl(unittest.TestCase):
    """The program as a job of an interactive shell, stopped and resized."""

    maxDiff = None

    def test_stop_then_fg_and_a_resize_leave_the_dialogue_as_it_was(self):
        if WINDOWS:
            self.skipTest("no job control on Windows")
        if len(COMMAND) > 1:
            self.skipTest("the shell would run the program without its emulator")
        # The shell marks each prompt it shows in a file: while the job
        # runs, it shows none, so the waits below end once it has ended.
        marks = os.path.join(tempfile.gettempdir(), f"prankshell-prompts-{os.getpid()}")
        self.addCleanup(lambda: os.path.exists(marks) and os.remove(marks))
        term = harness.Terminal(["env", "PS1=$ ", f"PROMPT_COMMAND=echo >>{marks}", "bash",
                                 "--norc", "--noprofile", "-i"], folder=os.path.dirname(PROGRAM))
        self.addCleanup(term.close)

        def prompts():
            return os.path.getsize(marks) if os.path.exists(marks) else 0

        term.wait_for(lambda r: r[0] == "$", "the shell's prompt")
        name = "./" + os.path.basename(PROGRAM)
        shown = prompts()
        term.type(name, "Enter")
        term.wait_for(lambda r: r[1] == "C:\\>", "first prompt", running=lambda: prompts() == shown)
        term.type("dir", "Enter")
        term.wait_for(lambda r: r[4] == "C:\\>", "second prompt", running=lambda: prompts() == shown)
        term.type("C-z")
        term.wait_for(lambda r: r[6] == "$", "the shell's prompt after the stop")
        shown = prompts()
        term.type("fg", "Enter")
        term.wait_for(lambda r: r[7] == name, "the job in the foreground")
        # The second draw of the generator: it went on where it was.
        term.type("ver", "Enter")
        rows = term.wait_for(lambda r: r[11] == "C:\\>", "prompt after ver",
                             running=lambda: prompts() == shown)
        said = answers("dir", "ver")
        self.assertEqual(rows[:12], [
            "", "C:\\>dir", said[0], "",
            "C:\\>^Z", "[1]+  Stopped                 " + name, "$ fg", name,
            "ver", said[1], "", "C:\\>"])

        term.tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")
        self.assertEqual(term.tmux("display", "-p", "-t", "t", "#{pane_width}x#{pane_height}"),
                         "100x30\n")
        term.type("whoami", "Enter")
        term.wait_for(lambda r: r[14] == "C:\\>", "prompt after whoami",
                      running=lambda: prompts() == shown)
        term.type("exit", "Enter")
        term.wait_for(lambda r: r[16:18] == ["So long, SUCKER!!!", "$"], "farewell, then the shell")
        term.type("echo status $?", "Enter")
        rows = term.wait_for(lambda r: r[18] == "status 0", "the program's status")
        self.assertEqual(rows[11:19], ["C:\\>whoami", *answers("whoami"), "", "C:\\>exit", "",
                                       "So long, SUCKER!!!", "$ echo status $?", "status 0"])


if __name__ == "__main__":
    COMMAND = harness.program_named(harness.command_line("[EMULATOR...] PATH-TO-PRANKSHELL"))
    PROGRAM = COMMAND[-1]
    WINDOWS = PROGRAM.endswith(".exe")
    if WINDOWS:
        WAIT_SECONDS = WINE_WAIT_SECONDS
    unittest.main(verbosity=2)
