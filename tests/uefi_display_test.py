"""The program's own picture of the PC's text screen under UEFI, in qemu with
OVMF, at two sizes of display: 1280 by 800, the size OVMF takes on qemu's
standard VGA, and 1920 by 1080, a VGA whose EDID tells OVMF so. Sessions of
pc_test.py's table are typed as pc_test.py types them, and after each
screen the firmware's picture (QMP's screendump) is read cell by cell by
the VGA's glyphs, scaled as the program must scale them
(tests/helpers/vga_picture.py): each of the 80 by 25 cells must hold the
character of the row the native program shows in tmux after the same keys,
grey on black; nothing outside the cells is lit; and the underscore cursor
stands in the native cursor's cell alone, shown and hidden in turn as it
blinks. The serial console must show the same rows, as pc_test.py holds it.
With no display at all, the program writes through the firmware's text
console, and the serial console must show them still.

At the end of a session that stays at the prompt, at each size: the
cursor's phases, over 8 of them, 230 ms each within 15 % in qemu's clock
(the firmware's timer ticks, 100 a second of it, counted in qemu's trace,
with the PC held still for each picture); and a character typed just as
the cursor is drawn shows, in the first picture that has it, with the
cursor in the next cell, before that phase could have ended. After EXIT,
the PC held still at the reset that starts the next system, the picture
is black: the farewell was held, then cleared.

And the firmware's console given back as found: a set-up booted before the
stick, an application of the test's own, adds 40 text outputs of no device
(so that the serial console is one among more than 32 handles), puts
ConOut in mode 2, or 1, and writes a mark at column 71 of row 31, which a
console of 25 rows cannot show. With no system to start, EXIT returns to
the firmware, whose shell then runs a second application that writes the
same mark and ends qemu: the serial console must show both marks where
they were written, and the session between.

And two budgets, counted by qemu rather than timed:
- the prompt at 1280 by 800 within 8 s of qemu time;
- the session that draws every text of the table, at 1920 by 1080, within
  1.2 times the same session at 1280 by 800, from qemu's start to its last
  screen before EXIT.

qemu runs with -icount shift=2: its clock moves 4 ns for each instruction
the PC runs (250 million a second, a little slower than qemu runs here
without a fixed rate, and far slower than a PC), the firmware's waits being
instructions too, and query-replay gives the count. Up to the prompt the
PC waits for nothing, so its clock there is the count times 4 ns, the same
at every run but for the firmware's timer ticks while the test looks, under
a million instructions a second of it; the session's count adds those while
keys are typed, well under 1 %. Neither depends on how busy the machine is.
Only when PC_WAYS names uefi, if it is set.

Usage: uefi_display_test.py NATIVE-PRANKSHELL USB.img FONT.bin [-- TEST...]
FONT.bin is the 4,096 bytes of the VGA's glyphs the UEFI build cut.
"""
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import unittest
import uuid

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "helpers"))
import efi_vars  # noqa: E402
import harness  # noqa: E402
import pc_test  # noqa: E402
import vga_picture  # noqa: E402

FONT = None
DISPLAYS = {
    "1280x800": ["-vga", "std"],
    "1920x1080": ["-device", "VGA,xres=1920,yres=1080,edid=on"],
    "no display": ["-vga", "none"],
}
COUNTING = ["-icount", "shift=2"]
# qemu's clock, to the firmware's timer tick: OVMF's local APIC timer, whose
# interrupts (traced as delivered) come 100 times a second of it.
CLOCK = ["-trace", "apic_local_deliver"]
TICK = b"apic_local_deliver vector 0 "
TICK_MS = 10
# The reset after EXIT holds the PC still, so that its last picture is seen.
HELD_AT_RESET = ["-action", "reboot=shutdown,shutdown=pause"]
NANOSECONDS_AN_INSTRUCTION = 4
PROMPT_BUDGET_SECONDS = 8
SESSION_BUDGET = 1.2
EVERY_TEXT = "every text of the table"
SESSIONS = [s for s in pc_test.SESSIONS
            if s.name in ("a line to the last cell", EVERY_TEXT)]
# How long the cursor is looked at for both its states: many blinks.
BLINK_SECONDS = 5
# Each of its phases, in qemu's clock, over this many of them.
BLINK_MS, BLINK_WITHIN, BLINK_PHASES = 230, 0.15, 8
# Tries at a character typed early in a phase, for a slow host.
TYPING_TRIES = 3


def sizes(session):
    """The displays a session is typed at: the long one at the two sizes
    alone."""
    return [size for size in DISPLAYS if size != "no display" or not session.each_line]


def instructions(pc):
    return pc.qmp.ask("query-replay")["icount"]


class Clock:
    """qemu's clock, in the firmware's ticks, as its trace counts them."""

    def __init__(self, pc):
        self.pc, self.read, self.ticks = pc, 0, 0

    def now(self):
        with open(self.pc.trace, "rb") as f:
            f.seek(self.read)
            lines = f.read().split(b"\n")[:-1]
        self.read += sum(len(line) + 1 for line in lines)
        self.ticks += sum(1 for line in lines if line.startswith(TICK))
        return self.ticks


class Picture:
    """The firmware's picture, read at one size of display."""

    def __init__(self, pc, size):
        self.pc, self.size = pc, size
        self.reader = None
        self.clock = Clock(pc)

    def pixels(self):
        """The picture's pixels; None once qemu has gone."""
        path = self.pc.path("screen.ppm")
        try:
            self.pc.qmp.ask("screendump", filename=path)
        except (OSError, RuntimeError):
            return None
        width, height, pixels = pc_test.read_ppm(path)
        if f"{width}x{height}" != self.size:
            raise AssertionError(f"a picture of {width}x{height}, not {self.size}")
        if self.reader is None:
            self.reader = vga_picture.Reader(FONT, width, height)
        return pixels

    def take(self):
        """The cells and whether anything outside them is lit; None once
        qemu has gone."""
        pixels = self.pixels()
        return None if pixels is None else self.reader.read(pixels)

    def still(self, cells, hold=False):
        """The cells given, (column, row), as a picture shows them, and
        qemu's clock then, in ticks, the PC held still for both (and
        after, if hold); None once qemu has gone."""
        if not self.pc.pause():
            return None
        pixels = self.pixels()
        if not hold or pixels is None:
            self.pc.resume()
        if pixels is None:
            return None
        return ([self.reader.read_cell(self.reader.cell_pixels(pixels, row, column))
                 for column, row in cells], self.clock.now())

    def differences(self, seen, screen, compared=pc_test.ROWS):
        """What in the picture differs from the first compared rows of the
        screen expected, row by row; empty if nothing does."""
        cells, outside = seen
        text = self.reader.text(cells)
        wrong = []
        for n in range(compared):
            if text[n] != screen.rows[n]:
                wrong.append(f"row {n + 1}: {text[n]!r}, not {screen.rows[n]!r}"
                             f" ({screen.where([n])})")
            odd = [c for c, cell in enumerate(cells[n]) if cell.back != 0
                   or cell.byte not in (0x20, None) and cell.fore != 7]
            if odd:
                wrong.append(f"row {n + 1}: not grey on black from column {odd[0] + 1}")
        cursors = [(c, r) for r, row in enumerate(cells) for c, cell in enumerate(row)
                   if cell.cursor]
        # Once the program has ended, its cursor is not the native one's.
        if screen.cursor is not None and cursors and cursors != [self.cursor_cell(screen)]:
            wrong.append(f"the cursor drawn in {cursors} (column, row from 0), not"
                         f" {self.cursor_cell(screen)}")
        if outside:
            wrong.append("pixels lit outside the cells")
        return wrong

    @staticmethod
    def cursor_cell(screen):
        if screen.cursor is None:
            return None
        x, y = screen.cursor
        return min(x, pc_test.COLUMNS - 1), y

    def wait_for(self, screen, what, compared=pc_test.ROWS):
        """None once a picture shows the screen expected, else what the last
        one shows that differs, and its rows."""
        seen = []

        def look():
            picture = self.take()
            if picture is None:
                return True
            seen[:] = [picture]
            return not self.differences(picture, screen, compared)
        try:
            harness.wait_for(look, what, pc_test.SCREEN_SECONDS, running=self.pc.running,
                             every=pc_test.PICTURE_POLL)
        except AssertionError:
            pass
        if not seen:
            return f"{what}: no picture, qemu gone"
        wrong = self.differences(seen[0], screen, compared)
        if not wrong:
            return None
        return (f"{what}, the picture at {self.size} differs:\n  " + "\n  ".join(wrong)
                + "\nits rows:\n" + harness.show(self.reader.text(seen[0][0])))

    def blinks(self, screen):
        """None once the cursor has been seen drawn and not drawn in its
        cell, the rest staying as expected."""
        states = set()

        def look():
            picture = self.take()
            if picture is None or self.differences(picture, screen):
                return True
            x, y = self.cursor_cell(screen)
            states.add(picture[0][y][x].cursor)
            return len(states) == 2
        try:
            harness.wait_for(look, "a blink", BLINK_SECONDS, running=self.pc.running,
                             every=pc_test.PICTURE_POLL)
        except AssertionError:
            pass
        if len(states) == 2:
            return None
        return (f"the cursor at {self.size} {'always' if True in states else 'never'} drawn"
                f" in {self.cursor_cell(screen)} over {BLINK_SECONDS} s")

    def blink_period(self, screen):
        """None if the cursor's phases, over BLINK_PHASES of them, last
        BLINK_MS each within BLINK_WITHIN in qemu's clock; else how long
        they lasted."""
        cell = self.cursor_cell(screen)
        changes, last = [], []

        def look():
            seen = self.still([cell])
            if seen is None:
                return True
            (shown,), ticks = seen
            # A cell caught as it is drawn is read as no glyph.
            if shown.byte is None:
                return False
            if last and shown.cursor != last[0]:
                changes.append((last[1], ticks))
            last[:] = [shown.cursor, ticks]
            return len(changes) > BLINK_PHASES
        try:
            harness.wait_for(look, "the cursor's phases", pc_test.WAIT_SECONDS,
                             running=self.pc.running, every=pc_test.PICTURE_POLL)
        except AssertionError:
            pass
        if len(changes) <= BLINK_PHASES:
            return (f"the cursor at {self.size} turned {len(changes)} times in"
                    f" {pc_test.WAIT_SECONDS} s, not {BLINK_PHASES + 1}")
        # Each change is seen between two pictures: the phases' shortest and
        # longest mean.
        (first_before, first_after), (last_before, last_after) = changes[0], changes[-1]
        shortest = (last_before - first_after) * TICK_MS / BLINK_PHASES
        longest = (last_after - first_before) * TICK_MS / BLINK_PHASES
        said = (f"the cursor's phases at {self.size}: {shortest:.0f} to {longest:.0f} ms each"
                f" over {BLINK_PHASES}, in qemu's clock")
        print(said)
        if BLINK_MS * (1 - BLINK_WITHIN) <= shortest and longest <= BLINK_MS * (1 + BLINK_WITHIN):
            return None
        return f"{said}, not {BLINK_MS} ms within {BLINK_WITHIN:.0%}"

    def cursor_follows(self, screen):
        """None if a character typed as the cursor has just been drawn shows
        in the first picture that has it with the cursor in the next cell,
        before that phase could have ended; else what that picture shows."""
        x, y = self.cursor_cell(screen)
        phase = BLINK_MS * (1 - BLINK_WITHIN) / TICK_MS
        for _ in range(TYPING_TRIES):
            cells = [(x, y), (x + 1, y)]
            was = []

            def drawn():
                # Held still once it is, so that the key goes in early.
                seen = self.still(cells[:1], hold=True)
                if seen is None:
                    return [None]
                (shown,), ticks = seen
                if shown.byte is not None:
                    # Drawn since the last picture, which did not have it.
                    if was and not was[0] and shown.cursor:
                        return [was[1]]
                    was[:] = [shown.cursor, ticks]
                self.pc.resume()
                return False
            since, = harness.wait_for(drawn, "the cursor drawn", BLINK_SECONDS,
                                      running=self.pc.running, every=pc_test.PICTURE_POLL)
            if since is None:
                return "the cursor drawn: no picture, qemu gone"
            # qemu takes no key while it is held.
            self.pc.resume()
            self.pc.qmp.keys([pc_test.qcodes("x")])
            typed = []

            def shows_it():
                seen = self.still(cells)
                typed[:] = [seen]
                return seen is None or seen[0][0].byte == ord("x")
            harness.wait_for(shows_it, "the character typed", pc_test.SCREEN_SECONDS,
                             running=self.pc.running, every=0.01)
            seen, = typed
            if seen is None:
                return "the character typed: no picture, qemu gone"
            (old, new), ticks = seen
            if ticks - since < phase:
                if new.cursor and not old.cursor:
                    print(f"the cursor at {self.size} in the next cell in the first picture"
                          f" of the character typed, at most {(ticks - since) * TICK_MS} ms into"
                          " its phase")
                    return None
                where = {(True, True): "in both cells", (True, False): "still in the cell typed",
                         (False, False): "nowhere"}[old.cursor, new.cursor]
                return (f"a character typed in column {x + 1} of row {y + 1} at {self.size}:"
                        f" the first picture that shows it, at most {(ticks - since) * TICK_MS} ms"
                        f" of qemu's clock into the cursor's phase, has the cursor {where}, not in"
                        f" column {x + 2}")
            x += 1
        return (f"a character typed at {self.size}: not seen within a phase of the cursor's in"
                f" {TYPING_TRIES} tries")

    def cleared(self):
        """None once the PC, held still at its reset after EXIT, shows a
        black picture; else what it shows."""
        def reset():
            try:
                return self.pc.qmp.ask("query-status")["status"] != "running"
            except (OSError, RuntimeError):
                return True
        try:
            harness.wait_for(reset, "reset after EXIT", pc_test.SCREEN_SECONDS,
                             running=self.pc.running)
        except AssertionError as failed:
            return str(failed)
        pixels = self.pixels()
        if pixels is None:
            return "at the reset after EXIT: no picture, qemu gone"
        if pixels.count(0) == len(pixels):
            return None
        rows = self.reader.text(self.reader.read(pixels)[0])
        return (f"the picture at {self.size} at the reset after EXIT, the farewell's hold over,"
                " is not black: its rows:\n" + harness.show(rows))


FAREWELL = pc_test.FAREWELL.encode()
# A boot option the boot manager starts but does not show.
HIDDEN = 8
# The marks of the mode test, (column, row) from 0: in a mode of 31 rows
# or 50, not in one of 25.
MARK = (70, 30)
TEXT_OUTPUT = uuid.UUID("387477c2-69c7-11d2-8e39-00a0c969723b").bytes_le
EXTRA_OUTPUTS = 40


def marking_application(letter, sets_up):
    """An x64 EFI application: if it sets up, EXTRA_OUTPUTS text outputs
    on handles of their own (InstallProtocolInterface, ConOut's interface),
    and ConOut's mode 2, or 1 if the firmware has no 2 (SetMode); then the
    letter at MARK on ConOut (SetCursorPosition, OutputString). The set-up
    then returns EFI_UNSUPPORTED, for the boot manager to go on; the other
    ends qemu with the hand-over's status."""
    def near32(label):
        return ("<i", 4, label)
    parts = [b"\x53\x56\x57\x48\x83\xec\x30",  # push rbx, rsi, rdi; sub rsp,30h
             b"\x48\x8b\x5a\x40\x48\x8b\x72\x60"]  # rbx ConOut; rsi the boot services
    if sets_up:
        parts += [b"\xbf", struct.pack("<I", EXTRA_OUTPUTS),  # mov edi,count
                  "install", b"\x48\xc7\x44\x24\x28\x00\x00\x00\x00",  # a new handle at [rsp+28h]
                  b"\x48\x8d\x4c\x24\x28",  # lea rcx,[rsp+28h]
                  b"\x48\x8d\x15", near32("guid"),  # lea rdx,[guid]
                  b"\x45\x31\xc0\x49\x89\xd9",  # xor r8d,r8d; mov r9,rbx
                  b"\xff\x96\x80\x00\x00\x00",  # call [rsi+80h]: InstallProtocolInterface
                  b"\xff\xcf\x75", pc_test.short("install"),  # dec edi; jnz install
                  b"\x48\x89\xd9\xba\x02\x00\x00\x00\xff\x53\x20",  # SetMode(ConOut, 2)
                  b"\x48\x85\xc0\x74", pc_test.short("set"),  # test rax,rax; jz set
                  b"\x48\x89\xd9\xba\x01\x00\x00\x00\xff\x53\x20",  # SetMode(ConOut, 1)
                  "set"]
    parts += [b"\x48\x89\xd9\xba", struct.pack("<I", MARK[0]),  # mov rcx,rbx; mov edx,column
              b"\x41\xb8", struct.pack("<I", MARK[1]),  # mov r8d,row
              b"\xff\x53\x38",  # call [rbx+38h]: SetCursorPosition
              b"\x48\x89\xd9\x48\x8d\x15", near32("text"),  # mov rcx,rbx; lea rdx,[text]
              b"\xff\x53\x08"]  # call [rbx+8]: OutputString
    if sets_up:
        parts += [b"\x48\xb8", struct.pack("<Q", 0x8000000000000003),  # mov rax,EFI_UNSUPPORTED
                  b"\x48\x83\xc4\x30\x5f\x5e\x5b\xc3"]  # add rsp,30h; pop rdi, rsi, rbx; ret
    else:
        parts += [b"\xb0", bytes([pc_test.HANDED_OVER]), b"\xe6\xf4",  # mov al,status; out f4h,al
                  b"\xf4\xeb\xfd"]  # hlt; jmp hlt
    parts += ["guid", TEXT_OUTPUT, "text", (letter + "\0").encode("utf-16-le")]
    return pc_test.handover_efi(code=pc_test.assemble(0, *parts))


def set_up_in_another_mode(pc):
    """The stick, the one disk, its copy's partition given the set-up,
    the second application and the shell's startup.nsh that starts it;
    and a hidden boot option of the set-up, ahead of the stick: hidden,
    it is no system for EXIT to start."""
    stick = pc.path("usb.img")
    shutil.copyfile(pc_test.USB, stick)
    with open(stick, "rb") as f:
        mbr = f.read(512)
    signature, = struct.unpack_from("<I", mbr, 0x1B8)
    start, count = struct.unpack_from("<II", mbr, 0x1BE + 8)
    files = {"setup.efi": marking_application("S", True),
             "report.efi": marking_application("R", False),
             "startup.nsh": b"fs0:\\report.efi\r\n"}
    for name, data in files.items():
        with open(pc.path(name), "wb") as f:
            f.write(data)
        subprocess.run(["mcopy", "-i", f"{stick}@@{start * 512}", pc.path(name), f"::/{name}"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    partition = efi_vars.node(4, 1, struct.pack("<IQQ", 1, start, count)
                              + struct.pack("<I", signature).ljust(16, b"\0") + b"\x01\x01")
    setup = (efi_vars.q35_sata(0) + partition
             + efi_vars.node(4, 4, "\\setup.efi\0".encode("utf-16-le")) + efi_vars.END)
    efi_vars.add(pc.variables, {
        "Boot0100": efi_vars.option("set-up", setup, attributes=efi_vars.ACTIVE | HIDDEN),
        "BootOrder": struct.pack("<H", 0x100)})
    return pc_test.disk("usb", stick, 0, "ide.0")


def mode_given_back():
    """None if the serial console shows the set-up's mark, the session, and
    the second application's mark after the farewell; else what it shows."""
    marked = f"\x1b[{MARK[1] + 1:02d};{MARK[0] + 1:02d}H".encode()
    variant = pc_test.Variant("uefi in another mode", ["exit"], set_up_in_another_mode,
                              uefi=True)
    pc = pc_test.Pc("uefi", variant=variant)
    try:
        with open(pc.serial, "rb") as f:
            pc.wait_rows(lambda r: r[1] == pc_test.P,
                         f"first prompt on the serial console, one of {EXTRA_OUTPUTS + 2} or more"
                         " text outputs")
            if marked + b"S" not in f.read():
                return ("the set-up's mark not on the serial console: the set-up did not run,"
                        " or the firmware has neither mode 2 nor 1")
            pc.type(pc_test.line("exit"))
            status = pc.ended()
            after = f.read()
        if not (FAREWELL in after and marked + b"R" in after.split(FAREWELL)[-1]):
            return ("after EXIT, the serial console shows no mark at column"
                    f" {MARK[0] + 1} of row {MARK[1] + 1} (qemu's status {status}): not in the"
                    f" set-up's mode again; it shows after the farewell:\n"
                    + repr(after.split(FAREWELL)[-1][-600:]))
        return None
    finally:
        pc.close()


def run(session, size, native):
    """Types the session at a PC with a display of size, holding each screen
    to the native one. Returns (error or None, the instructions to the
    first prompt, those to the session's last screen before it ends)."""
    pc, counts = None, {}
    try:
        pc = pc_test.Pc("uefi", DISPLAYS[size] + COUNTING + CLOCK + HELD_AT_RESET)
        picture = Picture(pc, size) if size != "no display" else None
        error = typed_at(pc, picture, session, native, counts)
    except Exception as raised:
        error = str(raised) if isinstance(raised, AssertionError) else \
            f"{type(raised).__name__}: {raised}"
        if pc is not None and "; last seen:\n" not in error:
            error += "; serial console last seen:\n" + harness.show(pc.seen())
    finally:
        if pc is not None:
            pc.close()
    return error, counts.get("prompt"), counts.get("session")


def typed_at(pc, picture, session, native, counts):
    pc.wait_rows(lambda r: r[1] == pc_test.P, "first prompt")
    counts["prompt"] = instructions(pc)
    screens = native.result()
    lines = pc_test.lines_typed(session.pc) if session.each_line else [session.pc]
    last = len(lines)
    for number, (keys, screen) in enumerate(zip(lines, screens), 1):
        ends = session.ends and number == last
        if ends:
            counts["session"] = instructions(pc)
        pc.type(keys)
        what = f"the screen after line {number}"
        compared = screen.rows.index(pc_test.FAREWELL) + 1 if ends else pc_test.ROWS
        pc.wait_rows(lambda r: r[:compared] == screen.rows[:compared], what,
                     pc_test.SCREEN_SECONDS)
        if picture is None:
            continue
        # The farewell stays only a moment before the PC goes on: held still.
        if ends and not pc.pause():
            return f"{what}: qemu gone before its picture was taken"
        error = picture.wait_for(screen, what, compared)
        if error:
            return error
        pc.resume()
    if not session.ends:
        counts["session"] = instructions(pc)
    if not session.ends and picture:
        for check in (picture.blinks, picture.blink_period, picture.cursor_follows):
            error = check(screens[-1])
            if error:
                return error
    if session.ends and picture:
        error = picture.cleared()
        if error:
            return error
    return None


class Display(unittest.TestCase):
    def test_sessions_drawn_in_the_vga_font_at_each_size(self):
        if "uefi" not in pc_test.WAYS:
            self.skipTest(f"PC_WAYS is {' '.join(pc_test.WAYS)}")
        workers = max(1, min(4, (os.cpu_count() or 2) - 1))
        runs = {}
        with concurrent.futures.ThreadPoolExecutor(2) as natives, \
                concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for s in sorted(SESSIONS, key=lambda s: not s.each_line):
                native = natives.submit(pc_test.native_screens, s)
                for size in sizes(s):
                    runs[s.name, size] = pool.submit(run, s, size, native)
        counts = {}
        for s in SESSIONS:
            for size in sizes(s):
                with self.subTest(session=s.name, size=size):
                    error, prompt, session = runs[s.name, size].result()
                    counts[s.name, size] = prompt, session
                    if error:
                        self.fail(f"{s.name}, at {size}: {error}")
        self.budgets(counts)

    def test_console_given_back_in_its_mode(self):
        if "uefi" not in pc_test.WAYS:
            self.skipTest(f"PC_WAYS is {' '.join(pc_test.WAYS)}")
        try:
            error = mode_given_back()
        except AssertionError as failed:
            error = str(failed)
        if error:
            self.fail(f"set up in another mode, with {EXTRA_OUTPUTS} more text outputs: {error}")

    def budgets(self, counts):
        prompts = [p for (name, size), (p, _) in counts.items() if size == "1280x800" and p]
        small, large = (counts.get((EVERY_TEXT, size), (None, None))[1]
                        for size in ("1280x800", "1920x1080"))
        figures = [f"{name:24} {size:10} prompt {p / 1e6:8.1f} M instructions"
                   + (f"  session {s / 1e6:8.1f} M" if s else "")
                   for (name, size), (p, s) in counts.items() if p]
        print("\n" + "\n".join(figures))
        if prompts:
            seconds = min(prompts) * NANOSECONDS_AN_INSTRUCTION / 1e9
            print(f"the prompt at 1280x800: {seconds:.2f} s of qemu time"
                  f" (budget {PROMPT_BUDGET_SECONDS} s)")
            self.assertLessEqual(seconds, PROMPT_BUDGET_SECONDS, "the prompt at 1280x800")
        if small and large:
            print(f"the session at 1920x1080: {large / small:.3f} times the one at 1280x800"
                  f" (budget {SESSION_BUDGET})")
            self.assertLessEqual(large / small, SESSION_BUDGET, "the session at 1920x1080")


if __name__ == "__main__":
    native_path, usb, font = map(os.path.abspath, harness.command_line(
        "NATIVE-PRANKSHELL USB.img FONT.bin", 3))
    pc_test.NATIVE, pc_test.USB = native_path, usb
    with open(font, "rb") as f:
        FONT = f.read()
    unittest.main(verbosity=2)
