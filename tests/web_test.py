"""prankshell's web page in a real browser, against the native program in a
real terminal.

Usage: web_test.py PAGE NATIVE-PROGRAM [--engine chromium|webkit|firefox] [-- TEST...]

The line editor's cases, tests/data/line_editor_keys.txt, are typed one
after another, each after CLS and its template line: every row of the
screen must be the case's rows, with the program's answers through a pipe
between its lines, and the cursor where the case leaves it; after a case
that ends the program, typing changes nothing.

Chromium runs every test. WebKit and Firefox run those that every engine
must pass alike: the start, the README's session, the session in
tests/data that draws every text of the reply table, the screen against the
terminal's over a session of mixed lines, and the page from disk and from a
server asking for nothing else and breaking no rule of its policy.
"""
import http.server
import os
import pathlib
import random
import re
import subprocess
import sys
import threading
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402
import line_keys  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from web_browser import ENGINES, WAIT_SECONDS, page_rows  # noqa: E402

PAGE = NATIVE = None
ENGINE = "chromium"
# The tests for every engine.
EVERY_ENGINE = ["StartUp.test_black_until_the_first_key_which_is_not_typed",
                "StartUp.test_the_session_of_the_readme", "EveryText", "SameAsTheTerminal",
                "Served"]
P = "C:\\>"
BAD = "Bad command or file name"
BYE = "So long, SUCKER!!!"
BLANK = [""] * 25
README = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "README.md")


def url():
    return pathlib.Path(PAGE).as_uri()


def answers(*typed):
    """What the native program answers through a pipe in a fresh run to
    each line typed: the reply table's texts, which the page must show."""
    return harness.answers([NATIVE], *typed)


def readme_session():
    """The README's picture of the screen after the first lines of a run,
    as rows."""
    with open(README, encoding="utf-8") as f:
        blocks = re.findall(r"^```\n(.*?)\n```$", f.read(), re.S | re.M)
    picture = next(b for b in blocks if "\n" + P in b)
    return [row.rstrip() for row in picture.split("\n")]


class Page(unittest.TestCase):
    maxDiff = None
    phone = False
    # For memory figures: the heap's size as it is, and gc().
    extra_args = ("--enable-precise-memory-info", "--js-flags=--expose-gc")

    def setUp(self):
        self.browser = ENGINES[ENGINE](phone=self.phone, extra_args=self.extra_args)
        self.addCleanup(self.browser.close)
        self.browser.open(url())

    def answered(self, text, row):
        """Types text and waits until the prompt stands at the start of row."""
        self.browser.type(text)
        return self.browser.wait_for(
            lambda: self.browser.cursor() == (row, 4) and self.browser.rows()[row] == P
            and self.browser.rows(), f"prompt on row {row + 1}")


class StartUp(Page):
    def test_black_until_the_first_key_which_is_not_typed(self):
        b = self.browser
        self.assertEqual((b.rows(), b.cursor()), (BLANK, (0, 0)))
        rows = b.start()
        self.assertEqual(rows, ["", P] + [""] * 23)
        with self.subTest("the bells"):
            if not b.injects:
                self.skipTest(f"{b.name}'s driver puts no script before the page's, so the "
                              "bells cannot be counted")
            self.assertEqual(b.js("return __beeps"), 7)
            # One after another, 0.12 s each: none starts before the last is
            # over.
            times = b.js("return __beepTimes")
            self.assertTrue(all(later - earlier >= 0.12
                                for earlier, later in zip(times, times[1:])), times)

    def test_the_session_of_the_readme(self):
        # Its lines typed one by one, each answered at the next prompt, the
        # last with the farewell: then the screen is the README's picture.
        want = readme_session()
        want += [""] * (25 - len(want))
        typed = [(r, row[len(P):]) for r, row in enumerate(want) if row.startswith(P)]
        b = self.browser
        b.start()
        for (_, line), (row, _) in zip(typed, typed[1:]):
            self.answered(line + "\n", row)
        b.type(typed[-1][1] + "\n")
        b.wait_for(lambda: b.rows() == want, "screen as in README.md's picture",
                   seen=lambda: harness.first_difference(b.rows(), want))


    def test_a_typed_line_is_answered_in_its_own_keys_task(self):
        # So the reply is drawn in the next frame, however busy the machine:
        # by the time a listener after the page's hears the Enter, the
        # program has written the reply and the prompt.
        b = self.browser
        b.start()
        b.count_prompts()
        b.js("window.__atEnter = [];"
             "addEventListener('keydown', e => { if (e.key === 'Enter') __atEnter.push(__prompts); });")
        for row, line in ((4, "whoami"), (7, "dir")):
            self.answered(line + "\n", row)
        self.assertEqual(b.js("return __atEnter"), [2, 3])

    def test_a_reload_starts_the_generator_again(self):
        b = self.browser
        b.start()
        for n in range(5):
            self.answered("ver\n", 4 + 3 * n)
        # The sixth draw of a run would be 1.
        b.open(url())
        b.start()
        self.assertEqual(self.answered("ver\n", 4)[2], answers("ver")[0])


class FirstKey(Page):
    """Only a key that the browser counts as a gesture starts the joke, so
    that it can go full screen and sound its bells."""

    def test_modifiers_escape_tab_and_function_keys_do_not_start_it(self):
        b = self.browser
        ActionChains(b.driver).key_down(Keys.SHIFT).key_up(Keys.SHIFT).key_down(Keys.CONTROL) \
            .key_up(Keys.CONTROL).key_down(Keys.ALT).key_up(Keys.ALT).perform()
        b.keys(Keys.ESCAPE, Keys.TAB, Keys.F1, Keys.F3)
        b.next_frame()
        self.assertEqual((b.rows(), b.js("return [__fullscreen, window.__audio === undefined]")),
                         (BLANK, [[], True]))
        # A capital D: Shift, then the letter, which starts it.
        ActionChains(b.driver).key_down(Keys.SHIFT).send_keys("d").key_up(Keys.SHIFT).perform()
        b.wait_for(lambda: b.rows()[1] == P, "first prompt")
        self.assertEqual(b.js("return [__fullscreen, __audio.state]"), [[True], "running"])
        self.assertEqual(b.rows(), ["", P] + [""] * 23)

    def test_a_refused_full_screen_and_a_suspended_sound_are_asked_for_again(self):
        b = self.browser
        b.js("__refuseFullscreen = 1")
        b.start()
        self.assertEqual(b.js("return __fullscreen"), [False])
        # As a browser leaves the sound when it did not count the start as
        # a gesture, or after the page was in the background.
        b.js("__audio.state = 'suspended'")
        self.answered("dir\n", 4)
        self.assertEqual(b.js("return [__fullscreen, __audio.state]"), [[False, True], "running"])

    def test_the_pointer_is_hidden_while_it_plays_until_the_mouse_moves(self):
        b = self.browser
        pointer = "return getComputedStyle(document.getElementById('crt')).cursor"
        self.assertEqual(b.js(pointer), "default")
        b.start()
        self.assertEqual(b.js(pointer), "none")
        ActionChains(b.driver).move_by_offset(10, 10).perform()
        self.assertEqual(b.js(pointer), "default")
        # Typing again hides it again.
        b.type("d")
        b.wait_for(lambda: b.js(pointer) == "none", "the pointer hidden again")

    def test_each_bell_is_a_tone_of_800_hz_for_a_little_over_a_tenth_of_a_second(self):
        b = self.browser
        b.start()
        tones = b.js("return __tones.map(t => [t.frequency.value, t.to - t.from])")
        self.assertEqual(len(tones), 7)
        for frequency, length in tones:
            self.assertEqual(frequency, 800)
            self.assertAlmostEqual(length, 0.12)

    def test_a_start_that_cannot_be_made_says_so_at_once(self):
        b = self.browser
        b.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                 {"source": "delete window.WebAssembly"})
        b.open(url())
        said = "prankshell cannot start: this browser does not run its WebAssembly"
        b.wait_for(lambda: b.rows()[0] == said, "the reason, before any key")
        b.type("dir\n")
        b.next_frame()
        self.assertEqual(b.rows(), [said] + [""] * 24)
        self.assertEqual(b.js("return __fullscreen"), [])

    def test_the_cursor_blinks_as_a_pcs(self):
        # On and off every 16 frames of 60 Hz, some 267 ms, as the VGA's
        # cursor, by a timer of the page's; and it snaps: each flip, made
        # here by calling the timer's callback, with no clock, leaves it
        # wholly shown or wholly hidden, with no animation or transition
        # running on it.
        b = self.browser
        b.start()
        delays, phases = b.js(
            "const cursor = document.getElementById('cursor');"
            "const timers = __intervals.filter(t => !t.cleared); const phases = [];"
            "for (let flip = 0; flip < 4; flip++) {"
            " timers.forEach(t => t.run()); const style = getComputedStyle(cursor);"
            " phases.push([style.visibility, style.opacity, cursor.getAnimations().length]); }"
            "return [timers.map(t => t.delay), phases]")
        self.assertEqual(len(delays), 1, delays)
        self.assertTrue(200 <= delays[0] <= 400, f"a blink of {delays[0]} ms")
        shown = [visibility for visibility, _, _ in phases]
        self.assertIn(shown[:2], (["visible", "hidden"], ["hidden", "visible"]), phases)
        self.assertEqual(phases, [[shown[i % 2], "1", 0] for i in range(4)])

    def test_an_idle_page_does_no_style_work_each_frame(self):
        # Chromium's own counts, over 2 s of its own clock: the page restyles
        # only for the blink's flips, 3.75 a second. Restyled on every frame,
        # as by an animation of visibility, it would do some 60.
        b = self.browser
        b.start()
        cdp = b.driver.execute_cdp_cmd
        cdp("Performance.enable", {})

        def metrics():
            return {m["name"]: m["value"] for m in cdp("Performance.getMetrics", {})["metrics"]}

        before = metrics()
        b.js_promise("return new Promise(done => setTimeout(done, 2000))")
        after = metrics()
        seconds = after["Timestamp"] - before["Timestamp"]
        self.assertLess((after["RecalcStyleCount"] - before["RecalcStyleCount"]) / seconds, 5)


class Screen(Page):
    def setUp(self):
        super().setUp()
        self.browser.start()

    def test_cls_clears_then_answers(self):
        self.answered("whoami\n", 4)
        self.assertEqual(self.answered("cls\n", 2), [*answers("cls"), "", P] + [""] * 22)

    def test_the_80th_character_waits_at_the_row_end_and_backspace_goes_back_over_it(self):
        b = self.browser
        b.type("x" * 76)
        b.wait_for(lambda: b.rows()[1] == P + "x" * 76, "a full row")
        self.assertEqual(b.cursor(), (1, 79))
        b.type("y")
        b.wait_for(lambda: b.rows()[2] == "y", "the 81st character on the next row")
        self.assertEqual(b.cursor(), (2, 1))
        b.type("\b")
        b.wait_for(lambda: b.rows()[2] == "" and b.cursor() == (2, 0), "y erased")
        b.type("\b")
        b.wait_for(lambda: b.rows()[1] == P + "x" * 75 and b.cursor() == (1, 79),
                   "the 80th erased")
        rows = self.answered("\n", 4)
        self.assertEqual(rows[:5], ["", P + "x" * 75, BAD, "", P])

    def test_characters_the_screen_cannot_show_are_typed_as_question_marks(self):
        rows = self.answered("dïr\u20ac\U0001f600é\n", 4)
        self.assertEqual(rows[1:3], [P + "dïr??é", BAD])

    def test_exit_then_typing_changes_nothing(self):
        b = self.browser
        b.type("Exit\n")
        rows = b.wait_for(lambda: b.rows()[3] == BYE and b.rows(), "the farewell")
        self.assertEqual(rows, ["", P + "Exit", "", BYE] + [""] * 21)
        self.assert_typing_does_nothing(rows)

    def assert_typing_does_nothing(self, rows):
        b = self.browser
        where = b.cursor()
        b.type("dir\nver\n")
        b.paste("whoami\n")
        b.next_frame()
        b.next_frame()
        self.assertEqual((b.rows(), b.cursor()), (rows, where))
        # Nor is anything kept: eight pastes of 1.25 MiB leave the heap as
        # it was.
        memory = "gc(); return performance.memory.usedJSHeapSize"
        before = b.js(memory)
        for _ in range(8):
            b.js("const data = new DataTransfer(); data.setData('text/plain',"
                 " 'dir\\n'.repeat(327680)); document.activeElement.dispatchEvent("
                 "new ClipboardEvent('paste', {clipboardData: data, bubbles: true,"
                 " cancelable: true}))")
        self.assertLess(b.js(memory) - before, 1 << 20)

    def test_a_desktop_window_holds_the_whole_screen_at_4_3(self):
        # As large as the window holds it: by its height in a wide window,
        # centred, by its width in a tall one, at the top.
        b = self.browser
        box = ("const r = document.getElementById('crt').getBoundingClientRect();"
               " return [r.left, r.top, r.width, r.height]")
        for (width, height), want in (((1024, 625), (95.33, 0, 833.33, 625)),
                                      ((1280, 1024), (0, 32, 1280, 960)),
                                      ((600, 800), (0, 0, 600, 450))):
            with self.subTest(f"{width}\u00d7{height}"):
                b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                b.wait_for(lambda: b.js("return [innerWidth, innerHeight]") == [width, height],
                           f"a window of {width}\u00d7{height}",
                           seen=lambda: b.js("return [innerWidth, innerHeight]"))
                # The resize is handled before the frame's callbacks.
                b.next_frame()
                got = b.js(box)
                self.assertTrue(all(abs(g - w) < 0.5 for g, w in zip(got, want)),
                                f"the screen at {got}, not {want} (left, top, width, height)")

    def test_an_on_screen_keyboards_text_backspace_and_enter(self):
        # An on-screen keyboard sends no keys the page can read (229, as
        # Android's do) but editing on the focused box, which the page
        # takes as the keys: text, Backspace (deleteContentBackward), as
        # Chromium's own editing makes them; and a Backspace that cannot be
        # cancelled, as during a composition, with its input event after
        # it, which erases one character still.
        b = self.browser
        cdp = b.driver.execute_cdp_cmd

        def edit(command):
            for kind in ("rawKeyDown", "keyUp"):
                cdp("Input.dispatchKeyEvent", {
                    "type": kind, "key": "Unidentified", "windowsVirtualKeyCode": 229,
                    "commands": [command] if kind == "rawKeyDown" else []})
        cdp("Input.insertText", {"text": "dirxy"})
        b.wait_for(lambda: b.rows()[1] == P + "dirxy", "the text typed")
        edit("deleteBackward")
        b.wait_for(lambda: b.rows()[1] == P + "dirx" and b.cursor() == (1, 8), "y erased")
        b.js("const keys = document.getElementById('keys'); for (const kind of"
             " ['beforeinput', 'input']) keys.dispatchEvent(new InputEvent(kind,"
             " {inputType: 'deleteContentBackward', bubbles: true}))")
        b.wait_for(lambda: b.rows()[1] == P + "dir" and b.cursor() == (1, 7), "x erased")
        edit("insertNewline")
        rows = b.wait_for(lambda: b.cursor() == (4, 4) and b.rows(), "the answer")
        self.assertEqual(rows[:5], ["", P + "dir", *answers("dir"), "", P])

    def test_tab_and_ctrl_z_are_typed_and_pasted_as_the_program_would_read_them(self):
        b = self.browser
        # A tab moves the echo on to the next column of eight, as a
        # terminal's does, and is part of the line: "di<Tab>r" is no DIR.
        self.answered("di\tr\n", 4)
        b.paste("di\tr\n")
        rows = b.wait_for(lambda: b.rows()[7] == P and b.rows(), "the pasted line's answer")
        self.assertEqual(rows[:8], ["", P + "di  r", BAD, "", P + "di  r", BAD, "", P])
        b.paste("dir\x1aver\n")
        rows = b.wait_for(lambda: b.rows()[11] == BYE and b.rows(), "the farewell")
        self.assertEqual(rows[7:12], [P + "dir^Zver", *answers("dir"), "", P, BYE])

    def test_every_kind_of_line_break_in_a_paste_ends_a_line(self):
        rows = []
        self.browser.paste("ver\rdir\u2028whoami\u2029time\r\n")
        rows = self.browser.wait_for(lambda: self.browser.rows()[13] == P and self.browser.rows(),
                                     "four answers")
        self.assertEqual([rows[r] for r in (1, 4, 7, 10)],
                         [P + "ver", P + "dir", P + "whoami", P + "time"])

    def test_a_typed_line_stops_at_4095_characters(self):
        b = self.browser
        b.count_prompts()
        b.js("__ringOut()")
        beeps = b.beeps()
        # A key typed past the limit rings the bell; the pasted ones do not,
        # or a long paste would queue a bell for each.
        b.paste("x" * 5000)
        b.type("y")
        b.paste("\nver\n")
        ver = answers("ver")[0]
        b.wait_for(lambda: b.rows()[-3:] == [ver, "", P] and b.cursor() == (24, 4),
                   "the answer to ver")
        self.assertEqual(b.beeps(), beeps + 1)
        # 4,095 bytes are read 79 at a time: 52 pieces, each answered at a
        # prompt, and then ver.
        self.assertEqual(b.js("return __prompts"), 1 + 52 + 1)

    def test_a_key_held_past_the_limit_rings_while_held_and_no_longer(self):
        # Its repeats ring the bell only when none is waiting or sounding,
        # as DOS's full keyboard buffer bounds them: a bell at a time, so
        # that none rings on after the key is let go. The stub's bells ring
        # only when __ringOut() says; in between, the audio rests.
        b = self.browser
        b.js("__ringOut()")
        self.assertEqual(b.js("return __audio.state"), "suspended")
        beeps = b.beeps()
        # The prompt and 4,095 characters, up to the 19th cell of the last row.
        b.paste("x" * 4095)
        b.wait_for(lambda: b.cursor() == (24, 19), "the line at its limit")
        for held in range(2):
            with self.subTest(held=held + 1):
                for repeat in range(30):
                    self.key(key="y", code="KeyY", repeat=repeat > 0)
                # Backspace after, once every repeat has been taken.
                self.key(key="Backspace", code="Backspace")
                b.wait_for(lambda: b.cursor() == (24, 18), "the last character taken back")
                self.assertEqual((b.beeps(), b.js("return __audio.state")),
                                 (beeps + 1 + held, "running"))
                b.js("__ringOut()")
                self.assertEqual(b.js("return __audio.state"), "suspended")

    def test_at_the_end_the_sound_closes_once_rung_the_cursor_goes_and_the_focus(self):
        # As the program ends, the banner's bells are still to ring: the
        # audio is closed once they have, and the blink stops, hidden. The
        # keyboard's box loses the focus, and a click after the end, which
        # on a phone would be a tap, gives it back no more: no keyboard comes
        # up for a program that has ended.
        b = self.browser
        b.type("exit\n")
        b.wait_for(lambda: BYE in b.rows(), "the farewell")
        self.assertEqual(b.js("return __audio.state"), "running")
        b.js("__ringOut()")
        state = ("return [__audio.state, __intervals.every(t => t.cleared),"
                 " getComputedStyle(document.getElementById('cursor')).visibility,"
                 " document.activeElement.id]")
        self.assertEqual(b.js(state), ["closed", True, "hidden", ""])
        x, y = b.js("const r = document.getElementById('crt').getBoundingClientRect();"
                    " return [r.left + r.width / 2, r.top + r.height / 2]")
        b.js("window.__clicks = 0; addEventListener('click', () => __clicks++)")
        for kind in ("mousePressed", "mouseReleased"):
            b.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})
        b.wait_for(lambda: b.js("return __clicks"), "the click")
        self.assertEqual(b.js(state), ["closed", True, "hidden", ""], "after a click")

    def test_a_held_key_repeats(self):
        # Each repeat of a key held down acts, Escape's alone excepted
        # (see test_a_held_escape_drops_one_line); checked by the key after, "."
        b = self.browser
        cases = [("Backspace", dict(key="Backspace", code="Backspace"), "dir /", "di"),
                 ("Left, as Backspace", dict(key="ArrowLeft", code="ArrowLeft"), "dir /", "di"),
                 ("a letter", dict(key="x", code="KeyX"), "d", "dxxx"),
                 ("Right, from the last line", dict(key="ArrowRight", code="ArrowRight"), "",
                  "dir")]
        self.answered("dir /w\n", 4)
        row = 4
        for name, event, before, shown in cases:
            with self.subTest(name):
                b.type(before)
                for repeat in range(3):
                    self.key(repeat=repeat > 0, **event)
                b.type(".")
                shown = (P if row == 4 else "    ") + shown + "."
                b.wait_for(lambda: b.rows()[row] == shown, repr(shown))
                b.keys(Keys.ESCAPE)
                row += 1

    def test_a_paste_from_the_clipboard_is_typed_once(self):
        # A real paste, from the browser's clipboard by its own paste
        # command, as Ctrl-V gives it: its text would also go into the
        # keyboard's box, and be typed again, were its default not stopped.
        # (A paste event made by a script has no default at all.)
        b = self.browser
        cdp = b.driver.execute_cdp_cmd
        cdp("Browser.grantPermissions", {"permissions": ["clipboardReadWrite",
                                                          "clipboardSanitizedWrite"]})
        b.js_promise("return navigator.clipboard.writeText('ver')")
        for kind in ("rawKeyDown", "keyUp"):
            cdp("Input.dispatchKeyEvent", {"type": kind, "key": "v", "code": "KeyV",
                                           "windowsVirtualKeyCode": 86, "modifiers": 2,
                                           "commands": ["paste"] if kind == "rawKeyDown" else []})
        b.type(".")
        b.wait_for(lambda: b.rows()[1] == P + "ver.", repr(P + "ver.") + ": the paste once, then '.'")

    def test_a_paste_cut_into_pieces_reads_as_one(self):
        # A long paste is made into bytes 16,384 characters at a time: a
        # line break, a surrogate pair or a combining accent that falls
        # across the cut is read as it would be in a short paste.
        b = self.browser
        for name, across, shown in (("CR LF", "\r\n", [P + "abc", BAD, "", P + "x", BAD, "", P]),
                                    ("an emoji", "\U0001f600", [P + "abc?x", BAD, "", P]),
                                    ("a combining accent", "e\u0301", [P + "abc\u00e9x", BAD, "", P])):
            with self.subTest(name):
                # Silent empty lines up to the cut, three letters, then the
                # characters that fall across it.
                b.paste("\n" * 16380 + "abc" + across + "x\n")
                rows = b.wait_for(lambda: b.cursor() == (24, 4) and b.rows()[-len(shown):] == shown
                                  and b.rows(), f"{shown!r} at the bottom")
                self.assertEqual(rows[-len(shown) - 1], P)

    def test_a_paste_is_cut_into_pieces_whatever_its_characters(self):
        # Each piece of a paste is made into keys in a task of its own, so
        # none may be long: every slice the page takes of the pasted text,
        # seen by String.prototype.slice on it, is about 16,384 characters
        # however few of them are ASCII, line breaks or marks. Each case in
        # a page of its own, where ver's answer is the first draw's.
        b = self.browser
        ver = answers("ver")[0]
        for number, (name, text) in enumerate((
                ("a line of \u00e9", "'\u00e9'.repeat(1 << 16)"),
                ("empty lines", "'\\r'.repeat(40000)"),
                ("combining accents", "'e' + '\u0301'.repeat(1 << 16)"),
                ("Hangul vowels", "'\u1100' + '\u1161'.repeat(1 << 16)"))):
            with self.subTest(name):
                if number:
                    b.open(url())
                    b.start()
                b.count_prompts()
                b.js("window.__pieces = []; const text = " + text + " + '\\nver\\n';"
                     "const slice = String.prototype.slice;"
                     "String.prototype.slice = function (...args) {"
                     " const piece = slice.apply(this, args);"
                     " if (this.length === text.length) __pieces.push(piece.length);"
                     " return piece; };"
                     "window.__pasted = text.length; const data = new DataTransfer();"
                     "data.setData('text/plain', text); document.activeElement.dispatchEvent("
                     "new ClipboardEvent('paste', {clipboardData: data, bubbles: true,"
                     " cancelable: true}))")
                harness.wait_on_progress(
                    lambda: b.rows()[-3:] == [ver, "", P] and b.cursor() == (24, 4),
                    lambda: b.js("return `${__pieces.length} pieces, ${__prompts} prompts`"),
                    "the answer to ver after it", still=WAIT_SECONDS, seen=b.screen)
                pieces = b.js("return __pieces")
                self.assertEqual(sum(pieces), b.js("return __pasted"), pieces)
                self.assertLessEqual(max(pieces), 16384 + 100, pieces)

    def test_a_long_paste_leaves_the_page_its_turns(self):
        # A callback posted as the paste begins runs before the paste's last
        # line is answered: it is taken and answered in slices, not in one
        # task, even where a line far past its limit is thrown away.
        b = self.browser
        b.count_prompts()
        b.js("window.__turns = 0; const turn = Module.page.turn;"
             "Module.page.turn = (row, column) => { __turns++; return turn(row, column); }")
        # The long line is kept to its first 4,095 characters, which the
        # program reads 79 at a time: 52 lines.
        for name, text, lines in (("one line of 8 MiB", "'x'.repeat(8 << 20) + '\\n'", 52),
                                  ("4,096 lines", "'\\n'.repeat(4096)", 4096)):
            with self.subTest(name):
                start = b.js("return __prompts")
                b.js("const data = new DataTransfer(); data.setData('text/plain', " + text + ");"
                     "document.activeElement.dispatchEvent(new ClipboardEvent('paste',"
                     " {clipboardData: data, bubbles: true, cancelable: true}));"
                     "window.__early = null; const turn = new MessageChannel();"
                     "turn.port1.onmessage = () => { __early = __prompts; };"
                     "turn.port2.postMessage(0);")
                # As long as the paste goes on, however slowly: each slice
                # ends in a turn, and most in no prompt.
                harness.wait_on_progress(
                    lambda: b.js("return __prompts") == start + lines, lambda: b.js(
                        "return `${__prompts - " + str(start) + "} of " + str(lines)
                        + " lines answered, ${__turns} turns`"),
                    "every line answered", still=WAIT_SECONDS, seconds=120, seen=b.screen)
                self.assertLess(b.js("return __early"), start + lines)

    def test_a_held_escape_drops_one_line(self):
        # Held down, as to leave full screen: its repeats drop no more
        # lines, the screen as the first left it (its rows the table's).
        b = self.browser
        b.type("xyz")
        b.keys(Keys.ESCAPE)
        dropped = b.wait_for(lambda: b.cursor() == (2, 4) and b.rows(), "the line dropped")
        for _ in range(5):
            self.key(key="Escape", code="Escape", repeat=True)
        b.next_frame()
        self.assertEqual((b.rows(), b.cursor()), (dropped, (2, 4)), "after a held Escape")

    def test_an_input_methods_enter_only_ends_the_composition(self):
        b = self.browser
        cdp = b.driver.execute_cdp_cmd
        # Two compositions, each confirmed with Enter: each counts once.
        for text in ("di", "r"):
            cdp("Input.imeSetComposition", {"text": text, "selectionStart": len(text),
                                            "selectionEnd": len(text)})
            for kind in ("rawKeyDown", "keyUp"):
                cdp("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                               "windowsVirtualKeyCode": 229})
                if kind == "rawKeyDown":
                    cdp("Input.insertText", {"text": text})
        b.wait_for(lambda: b.rows()[1] == P + "dir", "the composed text")
        rows = self.answered("\n", 4)
        self.assertEqual(rows[:5], ["", P + "dir", *answers("dir"), "", P])

    def key(self, type="keydown", **event):
        """Dispatches one key event as a browser would send it; whether its
        default was prevented."""
        return self.browser.js(
            "const e = new KeyboardEvent(arguments[0], Object.assign({bubbles: true,"
            " cancelable: true}, arguments[1])); document.getElementById('keys')"
            ".dispatchEvent(e); return e.defaultPrevented", type, event)

    def test_ctrl_chords_by_the_letter_of_each_layout(self):
        # (layout, the key's letter, where it is, the modifiers, the keys it
        # hands the line editor): Ctrl and a letter is the letter's control
        # code, as on a PC. Each is judged by the keys the page hands over up
        # to the Escape after it, which is sure to come after anything the
        # chord typed.
        cases = [("US Ctrl-Z", "z", "KeyZ", "ctrl", "\x1a"),
                 ("German Ctrl-Z, where US has Y", "z", "KeyY", "ctrl", "\x1a"),
                 ("German Ctrl-Y, where US has Z", "y", "KeyZ", "ctrl", "\x19"),
                 ("French Ctrl-Z, where US has W", "z", "KeyW", "ctrl", "\x1a"),
                 ("French Ctrl-W, where US has Z", "w", "KeyZ", "ctrl", "\x17"),
                 ("Russian Ctrl-\u042f, by its place", "\u044f", "KeyZ", "ctrl", "\x1a"),
                 ("Ctrl-A", "a", "KeyA", "ctrl", "\x01"),
                 ("Ctrl-Shift-A", "A", "KeyA", "ctrl shift", "\x01"),
                 ("Ctrl-H, DOS's Backspace", "h", "KeyH", "ctrl", "\b"),
                 ("Polish AltGr-Z, \u017c, on Windows: with Ctrl and Alt", "\u017c", "KeyZ",
                  "ctrl alt altgraph", "?"),
                 ("Polish AltGr-Z, \u017c, on X11: alone", "\u017c", "KeyZ", "altgraph", "?"),
                 ("Ctrl-Alt-T, no AltGr", "t", "KeyT", "ctrl alt", ""),
                 ("Ctrl-Break", "Pause", "Pause", "ctrl", "\u0100"),
                 ("Ctrl-Break on Windows", "Cancel", "Pause", "ctrl", "\u0100"),
                 ("Mac Cmd-V, the browser's paste", "v", "KeyV", "meta", ""),
                 ("Mac Cmd-R", "r", "KeyR", "meta", "")]
        b = self.browser
        b.js("window.__handed = ''; const key = Module.page.key; Module.page.key = () => {"
             " const k = key(); if (k >= 0) __handed += String.fromCharCode(k); return k; }")
        for name, letter, code, modifiers, typed in cases:
            with self.subTest(name):
                b.js("__handed = ''")
                held = modifiers.split()
                self.key(key=letter, code=code, ctrlKey="ctrl" in held, altKey="alt" in held,
                         metaKey="meta" in held, shiftKey="shift" in held,
                         modifierAltGraph="altgraph" in held)
                b.keys(Keys.ESCAPE)
                self.assertEqual(b.wait_for(lambda: b.js("return __handed").endswith("\x1b")
                                            and b.js("return __handed"), "the Escape handed over"),
                                 typed + "\x1b")

    def test_the_browsers_keys_do_nothing_while_it_plays_and_are_its_own_after(self):
        b = self.browser
        chords = [dict(key="F5", code="F5"), dict(key="r", code="KeyR", ctrlKey=True),
                  dict(key="F7", code="F7"), dict(key="F12", code="F12"),
                  dict(key="p", code="KeyP", ctrlKey=True), dict(key="s", code="KeyS", ctrlKey=True),
                  dict(key="w", code="KeyW", ctrlKey=True), dict(key="Alt", code="AltLeft",
                                                                altKey=True),
                  # Alt let go, which would show Firefox's menu bar.
                  dict(type="keyup", key="Alt", code="AltLeft")]
        pastes = [dict(key="v", code="KeyV", ctrlKey=True), dict(key="v", code="KeyV", metaKey=True),
                  dict(key="Insert", code="Insert", shiftKey=True)]
        self.assertEqual([self.key(**c) for c in chords], [True] * len(chords))
        self.assertEqual([self.key(**c) for c in pastes], [False] * len(pastes))
        # Every key locked in full screen, none named; given back at the end.
        self.assertEqual(b.js("return __locks"), ["all"])
        # The Ctrl chords typed their control codes: that line is dropped.
        b.keys(Keys.ESCAPE)
        b.type("exit\n")
        b.wait_for(lambda: BYE in b.rows(), "the farewell")
        self.assertEqual([self.key(**c) for c in chords], [False] * len(chords))
        self.assertEqual(b.js("return __locks"), ["all", "unlocked"])

    def test_ctrl_c_with_a_selection_is_the_browsers_copy(self):
        # It types nothing; without a selection it is the line editor's.
        b = self.browser
        b.type("dir")
        b.js("getSelection().selectAllChildren(document.querySelectorAll('#screen div')[0])")
        self.assertFalse(self.key(key="c", code="KeyC", ctrlKey=True))
        b.next_frame()
        self.assertEqual(b.rows()[1:3], [P + "dir", ""])

    def test_the_line_editors_table(self):
        # Each session of its cases in a page of its own; a case that ends
        # the program ends one, and after it typing does nothing.
        for number, cases in enumerate(line_keys.sessions("page")):
            if number:
                self.browser.open(url())
                self.browser.start()
            steps, _ = line_keys.session(cases, NATIVE)
            for step in steps:
                with self.subTest(step.case.name):
                    self.typed_step(step)

    def typed_step(self, step):
        b = self.browser
        for keys in self.events(step.keys):
            keys()
        cursor = step.cursor and (step.cursor[0], min(step.cursor[1], 79))
        rows = b.wait_for(lambda: b.rows() == step.rows and (cursor is None or b.cursor() == cursor)
                          and b.rows(), f"screen of case {step.case.name!r}" + (
                              f" with the cursor at row {cursor[0] + 1}, column {cursor[1] + 1}"
                              if cursor else ", the farewell last"),
                          seen=lambda: (harness.first_difference(b.rows(), step.rows)
                                        or "the rows as expected") + "\n" + b.screen())
        if step.cursor is None:
            self.assert_typing_does_nothing(rows)

    # The table's keys as the page's events.
    KEYS = {"Enter": Keys.ENTER, "Esc": Keys.ESCAPE, "Tab": Keys.TAB,
            "Backspace": Keys.BACKSPACE, "Left": Keys.ARROW_LEFT, "Right": Keys.ARROW_RIGHT,
            "Ins": Keys.INSERT, "Del": Keys.DELETE,
            **{f"F{n}": getattr(Keys, f"F{n}") for n in range(1, 8)}}

    def events(self, keys):
        """The keys as calls that type them: runs of keys WebDriver types,
        and a Ctrl chord's event each, as the browser sends it."""
        calls, run = [], []

        def flush():
            if run:
                calls.append(lambda typed=tuple(run): self.browser.keys(*typed))
                run.clear()
        for key in keys:
            if not isinstance(key, line_keys.Key):
                run.append(key)
            elif key in self.KEYS:
                run.append(self.KEYS[key])
            elif key == "Ctrl-Break":
                flush()
                calls.append(lambda: self.key(key="Pause", code="Pause", ctrlKey=True))
            elif re.fullmatch(r"Ctrl-[A-Z]", key):
                flush()
                calls.append(lambda letter=key[-1]: self.key(
                    key=letter.lower(), code="Key" + letter, ctrlKey=True))
            else:
                raise AssertionError(f"the page has no key <{key}>: leave it out of its cases")
        flush()
        return calls
    def test_a_click_keeps_a_selection_for_copying(self):
        b = self.browser
        self.answered("whoami\n", 4)
        b.js("document.getElementById('keys').blur()")
        left, middle = b.js("const r = document.querySelectorAll('#screen div')[2]"
                            ".getBoundingClientRect(); return [r.left, (r.top + r.bottom) / 2]")
        # A drag over the row, as a mouse makes one, ending in a click.
        for kind, x in (("mouseMoved", 1), ("mousePressed", 1), ("mouseMoved", 60),
                        ("mouseReleased", 60)):
            b.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": kind, "x": left + x, "y": middle, "button": "left",
                "buttons": 0 if kind == "mouseReleased" else 1, "clickCount": 1})
        self.assertEqual((b.js("return getSelection().toString()")[:4],
                          b.js("return document.activeElement.id")), (answers("whoami")[0][:4], ""))

    def test_a_paste_of_many_lines_is_answered_in_order(self):
        lines = ["ver", "dir", "", "whoami", "xyz", "   ", "Time", "mem/c"] * 5 + ["ver"]
        typed = "".join(line + "\n" for line in lines)
        # The same lines through a pipe give the answers.
        out = subprocess.run([NATIVE], input=typed.encode(), capture_output=True,
                             timeout=20).stdout.decode()
        self.assertEqual(out.count(P), len(lines) + 1)
        expected = page_rows(lines, out)
        b = self.browser
        b.paste(typed.replace("\n", "\r\n"))
        rows = b.wait_for(lambda: b.cursor() == (24, 4) and b.rows() == expected and b.rows(),
                          "the last answer")
        self.assertEqual(rows, expected)


class RealAudio(Page):
    """The bells through the engine's own audio, with no stub: each start of
    an oscillator of its own counted, the tones ending by its clock."""

    def setUp(self):
        self.browser = ENGINES["chromium"](real_audio=True)
        self.addCleanup(self.browser.close)
        self.browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "window.__started = 0; const start = OscillatorNode.prototype.start;"
                      "OscillatorNode.prototype.start = function (...args) { __started++;"
                      " return start.apply(this, args); };"})
        self.browser.open(url())
        self.browser.start()

    def test_a_paste_past_the_line_limit_rings_no_bell_and_a_typed_key_one(self):
        b = self.browser
        rung = "return [__started, __audio.state]"
        # The banner's seven, rung out: the audio rests.
        b.wait_for(lambda: b.js(rung) == [7, "suspended"], "the banner's bells rung out",
                   seen=lambda: b.js(rung))
        # A line of 64 KiB, 4,095 of its characters kept, then ver: not one
        # bell, where one a refused key would keep ringing all along.
        b.paste("x" * (1 << 16) + "\nver\n")
        ver = answers("ver")[0]
        b.wait_for(lambda: b.rows()[-3:] == [ver, "", P] and b.cursor() == (24, 4),
                   "the answer to ver")
        self.assertEqual(b.js(rung), [7, "suspended"])
        # The line at its limit, and a key typed past it: one bell.
        b.paste("x" * 4095)
        b.wait_for(lambda: b.cursor() == (24, 19), "the line at its limit")
        b.type("y")
        b.wait_for(lambda: b.js(rung) == [8, "suspended"], "one bell rung out",
                   seen=lambda: b.js(rung))


class EveryText(Page):
    def test_every_text_of_the_table_shows_as_through_a_pipe(self):
        # Typed line by line; after each, the screen is the last rows of
        # what the program writes for the same lines through a pipe.
        typed, out = harness.every_text()
        lines, out = typed.decode().split("\n")[:-1], out.decode()
        b = self.browser
        before = b.start()
        for number, line in enumerate(lines, 1):
            b.type(line + "\n")
            want = page_rows(lines[:number], out)
            what = f"line {number} ({line!r})"
            if number == len(lines):
                # EXIT, and the farewell, after which nothing more is drawn.
                b.wait_for(lambda: b.rows() == want, f"the rows after {what}",
                           seen=lambda: harness.first_difference(b.rows(), want))
                break
            # The page draws a line's whole answer at once, with the
            # prompt after it.
            row = max(r for r, text in enumerate(want) if text == P)
            got = b.wait_for(lambda: b.cursor() == (row, 4) and b.rows() != before and b.rows(),
                             f"prompt after {what} on row {row + 1}")
            harness.assert_same(got, want, f"after {what}, the page's rows against the pipe's")
            before = got


class SameAsTheTerminal(Page):
    """One session typed into the page and into the native program in tmux
    at 80 by 25: every row the same after every line."""

    WORDS = ["dir", "cls", "ver", "help", "win", "a:", "b:", "mem", "mem/c", "path", "time",
             "date", "tree", "doskey", "dosshell", "chkdsk", "graphics", "whoami", "shit",
             "crap", "fuck", "fuck you", "format c:", "cd \\dos", "xyz", "DOSSHELL /"]

    def session(self):
        """About 100 lines: commands in mixed case, blanks, fallbacks, lines
        of up to 200 characters, some that end exactly at a row's end, and
        Backspace edits ("\\b")."""
        pick = random.Random(1996)
        lines = []
        for i in range(100):
            kind = i % 6
            if kind in (0, 1):
                word = pick.choice(self.WORDS)
                lines.append("".join(c.upper() if pick.random() < 0.5 else c for c in word))
            elif kind == 2:
                lines.append(" " * pick.randint(0, 9))
            elif kind == 3:
                size = pick.choice([75, 76, 77, 79, 80, 120, 156, 157, 200, pick.randint(10, 200)])
                inner = "".join(pick.choice("abcdefghij klmnop") for _ in range(size - 2))
                lines.append("a" + inner + "z")
            elif kind == 4:
                word = pick.choice(self.WORDS[:20])
                lines.append(word + "xyz"[:pick.randint(1, 3)] + "\b" * pick.randint(1, 3))
            else:
                lines.append("\b" + pick.choice(["dir", "vex\bR", "whoa\b\bami", "typo"]))
        return lines

    def test_a_session_of_mixed_lines_leaves_every_row_as_the_terminal_does(self):
        term = harness.Terminal([NATIVE])
        self.addCleanup(term.close)
        b = self.browser

        def at_prompt(rows, row, col):
            return rows[row][:col].endswith(P) and len(rows[row]) == col

        def native():
            x, y = term.cursor()
            rows = term.rows()
            return at_prompt(rows, y, x) and rows == term.rows() and (rows, (y, x))

        term.wait_for(lambda r: r[1] == P, "first prompt")
        b.start()
        before = b.rows()
        for number, line in enumerate(self.session(), 1):
            for i, piece in enumerate(line.split("\b")):
                if i:
                    term.type("BSpace")
                if piece:
                    term.type("-l", piece)
            term.type("Enter")
            b.type(line + "\n")
            # The page draws once the whole answer is in; the terminal is
            # read until its cursor rests after a prompt.
            want, cursor = b.wait_for(native, f"the terminal's answer to line {number}",
                                      seen=term.rows)
            got = b.wait_for(lambda: b.cursor() == cursor and b.rows() != before and b.rows(),
                             f"the page's answer to line {number}")
            harness.assert_same(got, [row.rstrip() for row in want],
                                f"line {number} ({line!r}), the page's rows against the terminal's")
            before = got


class Served(unittest.TestCase):
    """Loaded from disk and from a web server: nothing asked for but the page,
    nothing the policy stops, nothing said in the console, nothing stored.
    The server sends the page's policy again as a header, with an address
    for reports of breaches, so that every engine's breaches reach it."""

    def check(self, address, server=None):
        browser = ENGINES[ENGINE]()
        self.addCleanup(browser.close)
        browser.open(address)
        browser.start()
        browser.type("dir\n")
        browser.wait_for(lambda: browser.rows()[4] == P, "the answer")
        browser.next_frame()
        if server:
            self.assertEqual(server.asked, ["GET /" + os.path.basename(PAGE)])
        if hasattr(browser, "requests"):
            # Firefox shows no request for a page from disk.
            self.assertEqual([u for u in browser.requests(address) if u != address], [])
        elif not server:
            with self.subTest("requests"):
                self.skipTest(f"{browser.name}'s driver does not show requests, and a page "
                              "from disk has no server to count them")
        if browser.injects:
            self.assertEqual(browser.violations(), [])
        if hasattr(browser, "console_messages"):
            self.assertEqual(browser.console_messages(), [])
        else:
            with self.subTest("console"):
                self.skipTest(f"{browser.name}'s driver does not show the console")
        self.assertEqual(browser.js("return [document.cookie, sessionStorage.length,"
                                    " (() => { try { return localStorage.length } catch (e)"
                                    " { return 0 } })()]"), ["", 0, 0])
        policy = browser.js("return document.querySelector("
                            "'meta[http-equiv=\"Content-Security-Policy\"]').content")
        self.assertTrue(policy.startswith("default-src 'none';"), policy)

    def test_from_disk(self):
        self.check(url())

    def test_from_a_local_server(self):
        folder = os.path.dirname(PAGE)
        with open(PAGE, encoding="utf-8") as f:
            policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"',
                               f.read()).group(1)
        asked = []

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def end_headers(self):
                self.send_header("Content-Security-Policy", policy + "; report-uri /breach")
                super().end_headers()

            def do_GET(self):
                asked.append("GET " + self.path)
                super().do_GET()

            def do_POST(self):
                size = int(self.headers.get("Content-Length", 0))
                asked.append("POST " + self.path + " " + self.rfile.read(size).decode())
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
        server.asked = asked
        thread = threading.Thread(target=server.serve_forever)
        thread.start()
        try:
            self.check(f"http://127.0.0.1:{server.server_port}/{os.path.basename(PAGE)}", server)
        finally:
            server.shutdown()
            thread.join()
            server.server_close()


# A visual viewport whose size the test sets, as an on-screen keyboard would.
FAKE_VIEWPORT = """
(() => {
    const view = new EventTarget();
    window.__viewport = {};
    const real = { width: () => innerWidth, height: () => innerHeight,
                   offsetTop: () => 0, offsetLeft: () => 0 };
    for (const name of Object.keys(real))
        Object.defineProperty(view, name,
            { get: () => name in __viewport ? __viewport[name] : real[name]() });
    Object.defineProperty(window, "visualViewport", { value: view });
})();
"""


class Phone(Page):
    phone = True

    def test_the_prompt_stays_above_the_on_screen_keyboard(self):
        b = self.browser
        b.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                 {"source": FAKE_VIEWPORT})
        b.open(url())
        b.start()
        for n in range(8):
            self.answered("whoami\n", min(4 + 3 * n, 24))
        box = ("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
               " return [r.top, r.bottom]")
        # In portrait the screen stands at the top.
        self.assertAlmostEqual(b.js(box, "crt")[0], 0, delta=0.5)
        # A keyboard of 300 pixels comes up.
        b.js("__viewport.height = innerHeight - 300;"
             " visualViewport.dispatchEvent(new Event('resize'))")
        b.next_frame()
        self.assertLessEqual(b.js(box, "cursor")[1], b.js("return innerHeight") - 300)
        # And in landscape, with the keyboard over half the height: the whole
        # screen would have rows of 8 pixels, so it fits the width, and the
        # cursor's row shows; in the visual viewport where it stands, moved
        # over the page too (past its own height, so that the two places
        # share no row), as when the browser scrolls it up to the keyboard.
        for left, above in ((0, 0), (30, 300)):
            with self.subTest(offsetLeft=left, offsetTop=above):
                b.js("Object.assign(__viewport, {width: 844, height: 200, offsetLeft: arguments[0],"
                     " offsetTop: arguments[1]}); visualViewport.dispatchEvent(new Event('resize'))",
                     left, above)
                b.next_frame()
                top, bottom = b.js(box, "crt")
                self.assertGreaterEqual((bottom - top) / 25, 12)
                self.assertLessEqual(bottom, above + 200.5 + (bottom - top))
                top, bottom = b.js(box, "cursor")
                self.assertGreaterEqual(top, above - 0.5)
                self.assertLessEqual(bottom, above + 200.5)
                self.assertAlmostEqual(b.js("return document.getElementById('crt')"
                                            ".getBoundingClientRect().left"), left, delta=0.5)
        b.js("Object.assign(__viewport, {offsetLeft: 0, offsetTop: 0});"
             " visualViewport.dispatchEvent(new Event('resize'))")
        # A clear brings the cursor to the top row, and the screen with it.
        self.answered("cls\n", 2)
        b.next_frame()
        top, bottom = b.js(box, "cursor")
        self.assertGreaterEqual(top, -0.5)
        self.assertLessEqual(bottom, 200.5)
        self.assertAlmostEqual(b.js(box, "crt")[0], 0, delta=0.5)

    def test_a_tap_starts_the_program_and_focuses_the_keyboard(self):
        b = self.browser
        for kind in ("touchStart", "touchEnd"):
            b.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": kind, "touchPoints": [{"x": 200, "y": 150}] if kind == "touchStart" else []})
        b.wait_for(lambda: b.rows()[1] == P, "first prompt")
        self.assertEqual(b.js("return document.activeElement.id"), "keys")
        width, height, window = b.js("const r = document.getElementById('crt')"
                                     ".getBoundingClientRect(); return [r.width, r.height,"
                                     " innerWidth]")
        self.assertAlmostEqual(width, window, delta=0.5)
        self.assertAlmostEqual(height, width * 3 / 4, delta=0.5)
        self.assertEqual(self.answered("whoami\n", 4)[2], answers("whoami")[0])


class Settings(unittest.TestCase):
    """The reader's own settings leave the picture of the screen as it is."""

    def test_a_minimum_font_size_and_forced_colours(self):
        browser = ENGINES["chromium"](prefs={"webkit.webprefs.minimum_font_size": 24})
        self.addCleanup(browser.close)
        browser.open(url())
        browser.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "forced-colors", "value": "active"}]})
        browser.start()
        # Four characters of the prompt are as wide as four cells, and the
        # 25 rows as high as the screen.
        width, cells, rows, height, colour = browser.js(
            "const crt = document.getElementById('crt').getBoundingClientRect();"
            "const row = document.querySelectorAll('#screen div')[1];"
            "const range = document.createRange();"
            "range.setStart(row.firstChild, 0); range.setEnd(row.firstChild, 4);"
            "const screen = document.getElementById('screen').getBoundingClientRect();"
            "return [range.getBoundingClientRect().width, crt.width / 80 * 4,"
            " screen.height, crt.height,"
            " getComputedStyle(document.getElementById('crt')).color]")
        self.assertAlmostEqual(width, cells, delta=0.5)
        self.assertAlmostEqual(rows, height, delta=0.5)
        self.assertEqual(colour, "rgb(170, 170, 170)")


if __name__ == "__main__":
    words = harness.command_line("PAGE NATIVE-PROGRAM [--engine chromium|webkit|firefox]")
    if "--engine" in words:
        at = words.index("--engine")
        ENGINE = words[at + 1]
        del words[at:at + 2]
    if len(words) != 2:
        sys.exit("usage: web_test.py PAGE NATIVE-PROGRAM [--engine chromium|webkit|firefox]"
                 " [-- TEST...]")
    PAGE, NATIVE = map(os.path.abspath, words)
    unittest.main(defaultTest=None if ENGINE == "chromium" else EVERY_ENGINE, verbosity=2)
