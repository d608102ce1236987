"""The USB image on a bare PC, in qemu, booted five ways: by BIOS from a
hard disk, by BIOS from a 1.44 MB floppy holding the BIOS part alone, by
UEFI (OVMF), and by the UEFI of other machines, each from the stick's
program for it: BOOTAA64.EFI on an ARM64 machine (uefi-arm64: AAVMF on
qemu's virt, its display ramfb at 800 by 600, a USB keyboard), and
BOOTIA32.EFI on a PC with 32-bit UEFI (uefi-ia32: OVMF's IA32 build). Each
session of one table is typed at each, and at the native program in tmux
at 80 by 25, and every row of the screen must be the same.

Keys go in through QMP's input-send-event, once the first prompt shows
(keys typed before it reach the firmware), each once the keyboard
controller has taken the last; a few to a command when the firmware's
buffer holds all those typed before the program reads them. The BIOS
screen is read from video memory at B8000h with pmemsave; the UEFI screen
is the firmware's serial console, drawn by tmux at 80 by 25 (OVMF copies
its text screen there, cursor moves and all). The bells are counted as the speaker's gate and data bits going
on in port 61h, seen by qemu's trace of writes to its devices.

tmux keeps a terminal's own rules, so the serial view can look right while
the program's real screen has done otherwise (scrolled at the last cell,
say). So, once the UEFI rows match, the real screen is also read, by QMP's
screendump: each of its 80 by 25 cells is lit if any pixel differs from
the background, and the lit cells must be the cells the native rows fill,
the cursor's cell aside. The cells are the program's own, laid out as
tests/helpers/vga_picture.py says (tests/uefi_display_test.py reads their
glyphs); a lit pixel outside them says the geometry is wrong.

Every screen keeps the colours the PC was found in: on the BIOS each
cell's attribute in video memory; on UEFI the serial console's colours
(tmux's capture with its escapes: only those the firmware's terminal sends
for them, before the first character) and the picture, black outside the
cells and only the attribute's two colours, and the mixes of them that
the scaled glyphs' edges show, inside them.

A terminal has no DOS line editor: where DOS's editor takes cells back
across a row's end, the terminal is typed what is left. The line editor's
own cases, tests/data/line_editor_keys.txt, are typed one after another
in a session of their own, each after CLS and its template line: its
screen must be the case's rows, with the program's answers to its lines
through a pipe between them, and the cursor where the case leaves it. A
row that differs says which it was expected from, and the case.

The session in tests/data that draws every text of the reply table is
typed too, and the screen compared after each of its lines, as a screen
holds only the last dozen answers.

A USB keyboard's keys are counted as taken by the xHCI's transfers, one
report for each press and each release. The ARM machine has no PC speaker:
no bell may sound there. Its prompt must come within 60 s of qemu's own
clock (-icount), read from the generic timer's deadlines, which, unlike
the count of instructions, also holds the firmware's idle waits.

The program ends by handing the PC on: to a boot sector of the test's own
on the next disk, which the program starts itself if it is a hard disk
(after the floppy), or the BIOS as its next boot device (a floppy after
the hard disk, where there is no other hard disk); for UEFI, to an EFI
application of the test's own on a second disk. Either writes to
isa-debug-exit, which ends qemu with a status of its own; on ARM64 the
application ends qemu by semihosting's exit, with that status. On UEFI the
program names the next disk's boot option in BootNext and resets the PC:
the firmware's serial console must then hold no line saying that a boot
failed (as it would if the program returned an error to it), and on x64
and IA32 the application reports BootCurrent and BootNext, read through the
firmware's GetVariable, on a debugging port: it must have been booted as
the next disk's option, as the firmware's variable file names it
afterwards (tests/helpers/efi_vars.py reads it), and BootNext must be gone.

On the BIOS, the cursor must also stand where the native one does (the
BIOS data area keeps it), and each bell's tone must last its two ticks of
the BIOS clock: counted in the trace as the timer's interrupts that the
processor took (IRQ 0 acknowledged at the interrupt controller) between
the speaker going on and off, as the BIOS counts its ticks. They are the
PC's own time, and qemu counts it in instructions (-icount), so that a
host that runs the PC slowly does not make the drawing after a bell take
longer in it. While the PC waits, qemu's clock follows the host's, and a
host too busy to run qemu for a while raises the missed ticks at once,
which the processor takes as one.

The BIOS is also booted set up otherwise, each set-up typed a few sessions
of the table (VARIANTS): with the PC's own system on a hard disk behind the
stick, on IDE and with the stick on USB, which EXIT must start as the first
disk (a test system's boot sector there shows the drive number it was given
and whether disk 80h holds it), and on disk 80h behind the floppy; there,
what the PC gave the test's system must be what a plain boot of its disk
gives it, in the same PC with the stick taken out, but for the differences
named (ALLOWED): with the drives swapped, the handler in the KiB taken off
the base memory, and the stick a disk more, 81h. The system records it in
memory, which is read as the BIOS data area and the interrupt table then
are: the DL it was started with; int 13h's count of disks, DL after a read,
and each of 80h's and 81h's sector 0, named by the disk image beginning
with it; drive 00h's CD emulation; the base memory; and the vectors of int
13h, 15h, 1Ah and 18h. It is also booted in 40 columns and in 50 rows, set
by a boot sector of the test's own on a floppy booted first, which then
starts the stick as a BIOS does; after such a sector that leaves the
program's memory dirty, or the screen blank in yellow on blue (1Eh), where
a clear, rows that scroll and erasing back over a row's end must keep those
colours; with one of the program's sectors failing once to read (qemu's
blkdebug); and on a disk of 2 heads and 4 sectors a track, across which the
program's sectors are read. UEFI is set up in 1Eh too, by an application
of the test's own booted first, which sets the firmware console's attribute
and clears it, then fails, so that the firmware boots the stick next.
And UEFI is booted with boot options of the test's own ahead of the
system, written into the firmware's variable file before the boot: a
disabled option of a decoy disk, whose application ends qemu with another
status; 300 more disabled ones, a boot order longer than 256; and one of
2,100 bytes of optional data, which EXIT must start, ahead of another of
the same disk.

No disk is written: each disk, floppy and CD image that qemu is given, a
file of the PC's own where the PC may write it, holds the same bytes (by
sha256) once the session and the hand-over are over as before qemu
started; a disk that does not fails the session, by its file's name.

QMP is connected to once qemu accepts: it makes its socket's file before
it listens. Whatever goes wrong from qemu's start on fails that session,
by its name and way, with the screen last seen.

Each qemu runs in a process group of its own, with a keeper that ends it
however the test ends, as DOSBox is kept. How long each session took, from
qemu's start to its last screen, is printed; it decides nothing.

Usage: pc_test.py NATIVE-PRANKSHELL USB.img FLOPPY.img [-- TEST...]
PC_WAYS, if set, names the ways to boot (bios-disk bios-floppy uefi
uefi-arm64 uefi-ia32); the BIOS set-ups are booted with bios-disk, the
UEFI one with uefi.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "helpers"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "release"))
import dosbox_run  # noqa: E402
import efi_vars  # noqa: E402
import harness  # noqa: E402
import line_keys  # noqa: E402
import usb_image  # noqa: E402
import vga_picture  # noqa: E402

NATIVE = USB = FLOPPY = None
WAIT_SECONDS = 60
P = "C:\\>"
FAREWELL = "So long, SUCKER!!!"
BANNER_BELLS = 7
# Once typed, the screen is there at once, and the next boot device is
# soon booted; a wrong screen, or none booted, is not waited on for long.
SCREEN_SECONDS = 15
# UEFI's hand-over is a reset and the firmware's boot again, AAVMF's
# under TCG as slow as its first.
HANDOVER_SECONDS = 2 * WAIT_SECONDS
# Long enough for many more bells than any session rings.
BELL_SECONDS = 10
# How often the trace is read while a key waits to be taken: the PC takes
# a key in a few milliseconds.
KEY_POLL = 0.002
# The keyboard's queue, in bytes: qemu drops a key's bytes past them. A key
# puts at most five there (E0h and its code pressed; E0h, F0h and its code
# let go).
KEYBOARD_QUEUE, QCODE_BYTES = 16, 5
# The keys the BIOS holds for the program (16 words, one kept free); the
# UEFI firmware holds 32. More than these, typed faster than the program
# reads them, would be lost.
TYPE_AHEAD = 15
# What the test's own next boot device writes to isa-debug-exit; qemu then
# ends with status 2n+1.
HANDED_OVER = 0x2A
COLUMNS, ROWS = 80, 25
# The colours a BIOS and UEFI leave the screen in: grey on black; and those
# the set-ups in colours of their own leave it in: yellow on blue.
GREY_ON_BLACK, IN_1E = 0x07, 0x1E
# What OVMF's terminal sends the serial console for the colours the program
# was found in: nothing for its own; for 1Eh, bright, yellow and blue
# (SGR 1, 33 and 44).
SGR = r"\x1b\[[0-9;]*m"
SERIAL_COLOURS = {GREY_ON_BLACK: "", IN_1E: "\x1b[1m\x1b[33m\x1b[44m"}
# A bell's tone, in ticks of the BIOS clock; and the trace's line for each
# tick, the timer's interrupt taken from the interrupt controller (vector
# 8, as the BIOS sets it).
TONE_TICKS = 2
TICK = b"pic_interrupt irq 0 intno 8"
# The guest's time: 2^3 ns an instruction, about as fast as qemu runs it.
ICOUNT = "shift=3"
# How often the firmware's screen is taken while it may still be drawing.
PICTURE_POLL = 0.05


class Key(str):
    """A key by name, rather than text to type."""


ENTER, BSPACE, TAB, ESC = Key("Enter"), Key("BSpace"), Key("Tab"), Key("Escape")
LEFT, RIGHT, INS, DEL = Key("Left"), Key("Right"), Key("IC"), Key("DC")

# Each as QMP's qcodes, held together.
QCODES = {"Enter": ["ret"], "BSpace": ["backspace"], "Tab": ["tab"], "Escape": ["esc"],
          "Left": ["left"], "Right": ["right"], "IC": ["insert"], "DC": ["delete"],
          **{f"F{n}": [f"f{n}"] for n in range(1, 7)},
          " ": ["spc"], "/": ["slash"], "\\": ["backslash"], ".": ["dot"], "-": ["minus"],
          ":": ["shift", "semicolon"]}


def qcodes(char):
    if char in QCODES:
        return QCODES[char]
    if char.startswith("C-"):
        return ["ctrl", char[2:]]
    if char.isupper():
        return ["shift", char.lower()]
    return [char]


def line(*typed):
    """Keys that type each text, then Enter."""
    return [key for text in typed for key in (text, ENTER)]


class Session:
    """Keys typed at the PC, and those that leave the same screen in a
    terminal; the bells it rings; whether it ends, by handing the PC over; whether the screen
    is compared after each line, not only after the last; whether it stops
    in the middle of a line, the last screen read as the cursor waits after
    the last key; and the ways it is booted, if not every way."""

    def __init__(self, name, pc, native=None, bells=BANNER_BELLS, ends=False,
                 each_line=False, typing=False, ways=None, steps=None):
        self.name, self.pc, self.native = name, pc, pc if native is None else native
        self.bells, self.ends = bells, ends
        self.each_line, self.typing, self.ways = each_line, typing, ways
        # The line editor's cases (line_keys.Step), typed in place of pc
        # and compared each with its own screen, not the native program's.
        self.steps = steps


# The line editor's table's keys by their names there.
TABLE_KEYS = {"Enter": ENTER, "Esc": ESC, "Tab": TAB, "Backspace": BSPACE, "Left": LEFT,
              "Right": RIGHT, "Ins": INS, "Del": DEL,
              **{f"F{n}": Key(f"F{n}") for n in range(1, 7)},
              **{f"Ctrl-{chr(c)}": Key(f"C-{chr(c).lower()}") for c in range(65, 91)}}


def table_keys(keys):
    """The table's keys as the PC's."""
    for key in keys:
        if isinstance(key, line_keys.Key) and key not in TABLE_KEYS:
            raise AssertionError(f"the PC has no key <{key}>: leave it out of its cases")
    return [TABLE_KEYS[key] if isinstance(key, line_keys.Key) else key for key in keys]


def table_sessions():
    """The line editor's cases for the PC, each run of them a session."""
    sessions = []
    for number, cases in enumerate(line_keys.sessions("pc"), 1):
        steps, bells = line_keys.session(cases, NATIVE)
        sessions.append(Session(f"the line editor's table, part {number}",
                                table_keys(k for s in steps for k in s.keys), bells=bells,
                                ends=steps[-1].cursor is None, steps=steps))
    return sessions


def lines_typed(keys):
    """Keys cut after each Enter: a list of lines, each the keys that type it."""
    lines = [[]]
    for key in keys:
        lines[-1].append(key)
        if key == ENTER:
            lines.append([])
    return lines if lines[-1] else lines[:-1]


FROM_NATIVE = "the native program's, in tmux"


class Screen:
    """The rows expected, each with where it comes from (the native program
    or the line editor's table), and the cursor (column, row) unless the program has
    ended."""

    def __init__(self, rows, cursor, source=FROM_NATIVE):
        self.rows, self.cursor, self.sources = rows, cursor, [source] * len(rows)

    def where(self, numbers):
        """Rows by number, said with where each comes from."""
        by_source = {}
        for n in sorted(numbers):
            by_source.setdefault(self.sources[n], []).append(str(n + 1))
        return "; ".join(f"{'row' if len(rows) == 1 else 'rows'} {', '.join(rows)}, {source}"
                         for source, rows in by_source.items())


TO_THE_LAST_ROW = ["dir", "ver", "time", "mem", "dir", "ver", "time", "mem", "dir", "ver"]
SESSIONS = [
    Session("start-up banner", []),
    Session("dir", line("dir")),
    Session("cls", line("whoami", "cls")),
    # Enough lines to scroll at row 25.
    Session("five-way rows", line(*TO_THE_LAST_ROW)),
    # The last row's last cell typed: the screen scrolls only once the row
    # is left, as a terminal's does.
    Session("a line to the last cell", line(*TO_THE_LAST_ROW, "x" * (80 - len(P)))),
    # And read while the cursor waits there: nothing has scrolled yet. On
    # the BIOS alone: UEFI's rows are read from the firmware's serial
    # console, which would scroll at that cell, so the program writes it
    # there only once the next character comes.
    Session("the last cell of the last row", line(*TO_THE_LAST_ROW) + ["x" * (80 - len(P))],
            typing=True, ways=("bios-disk", "bios-floppy")),
    # DOS's editor takes the cells back across the row's end; a terminal is
    # typed what is left.
    Session("backspace across a row's end", ["x" * 80] + [BSPACE] * 6 + ["ab", ENTER],
            line("x" * 74 + "ab")),
    Session("exit", line("dir", "Exit"), ends=True),
    # A clear, rows that scroll and erasing back over a row's end, typed
    # only at the set-ups that start the program in colours of their own.
    Session("cls, five-way rows, backspace across a row's end",
            line("dir", "cls", *TO_THE_LAST_ROW) + ["x" * 80] + [BSPACE] * 6 + ["ab", ENTER],
            line("dir", "cls", *TO_THE_LAST_ROW, "x" * 74 + "ab"),
            ways=("bios-disk in 1Eh", "uefi in 1Eh")),
]
# The session that draws every text of the reply table, so that no row of
# it goes untyped here. Compared after each line, as a screen holds only
# the last dozen answers. It ends with EXIT, after a cls: the farewell then
# stands at the top, as in the other sessions that end, and the firmware's
# own lines below it scroll nothing away.
EVERY_TEXT, EVERY_ANSWER = harness.every_text()
*EVERY_LINE, LAST_LINE = EVERY_TEXT.decode().split("\n")[:-1]
SESSIONS.append(Session("every text of the table", line(*EVERY_LINE, "cls", LAST_LINE),
                        bells=EVERY_ANSWER.count(b"\a"), ends=True, each_line=True))


def native_screens(session, columns=COLUMNS, rows=ROWS):
    """The native program's screens after the session's terminal keys, in
    a terminal of columns by rows: one after each line if the session is
    compared line by line, else one after all; each once the program has
    read all typed so far. For the line editor's cases, their own."""
    if session.steps:
        return [Screen(s.rows, s.cursor and s.cursor[::-1], f"the line editor's table's,"
                       f" case {s.case.name!r}, with the pipe's answers") for s in session.steps]
    term = harness.Terminal([NATIVE], columns=columns, rows=rows)
    try:
        term.wait_for(lambda r: r[1] == P, "first prompt")
        screens = []
        for key in session.native:
            if key == ENTER:
                term.enter()
                if session.each_line:
                    screens.append(Screen(term.rows(), term.cursor(),
                                          f"{FROM_NATIVE}, after line {len(screens) + 1}"))
            else:
                term.type(key) if isinstance(key, Key) else term.type("-l", key)
        source = f"{FROM_NATIVE}, after line {len(screens)}" if screens else FROM_NATIVE
        if session.ends:
            assert term.ended() == 0, "the native program did not end"
            last = Screen(term.rows(), None, source)
        else:
            # Done once the cursor waits after a prompt (or after the last
            # key's text) and the screen holds still: the program has read
            # all that was typed.
            still, cursor = [], []
            tail = session.typing and session.native[-1][-10:]

            def settled(rows):
                x, y = term.cursor()
                still[:] = (still + [rows])[-10:]
                cursor[:] = [x, y]
                waits = rows[y].endswith(tail) if session.typing else \
                    rows[y] == P and x == len(P)
                return waits and len(still) == 10 and all(r == rows for r in still)
            last = Screen(term.wait_for(settled, "the last prompt"), tuple(cursor), source)
        return screens[:-1] + [last]
    finally:
        term.close()


# The test's own next boot device. A boot sector: mov al, 2Ah; out F4h, al;
# then halt for good.
HANDOVER_SECTOR = (bytes([0xB0, HANDED_OVER, 0xE6, 0xF4, 0xFA, 0xF4, 0xEB, 0xFD])
                   .ljust(510, b"\0") + b"\x55\xaa")


def assemble(origin, *parts):
    """Real-mode code from its bytes, for the test's own boot sectors: each
    part is bytes, a label's name, or a label used, as short(), near() or
    address() make it."""
    labels, at = {}, origin
    for part in parts:
        if isinstance(part, str):
            labels[part] = at
        else:
            at += len(part) if isinstance(part, bytes) else part[1]
    code = b""
    for part in parts:
        if isinstance(part, bytes):
            code += part
        elif isinstance(part, tuple):
            kind, size, label = part
            here = origin + len(code) + size
            code += struct.pack(kind, labels[label] - here if kind != "<H" else labels[label])
    return code


def short(label):
    return ("<b", 1, label)


def near(label):
    return ("<h", 2, label)


def address(label):
    return ("<H", 2, label)


def print_string():
    """print: the zero-ended text at SI, through the BIOS's teletype."""
    return ["print", b"\xac\x84\xc0\x74", short("printed"),  # lodsb; test al,al; jz
            b"\xb4\x0e\xbb\x07\x00\xcd\x10\xeb", short("print"),  # int 10h AH=0Eh
            "printed", b"\xc3"]


def boot_sector(code):
    return code.ljust(510, b"\0") + b"\x55\xaa"


# A system of the test's own on a hard disk, which EXIT starts: it records
# what the PC gave it at 0000:0500h (REPORT, which report() reads), then
# shows the drive number it was given in DL, and whether int 13h's disk 80h
# holds its own sector 0, as it would if it had booted as the first disk.
SYSTEM_SHOWS = "test system: DL=80h, disk 80h holds this sector"
# The record, its mark written last: DL at entry (4); int 13h AH=08h for
# 80h, its flags and DL (5, 6); AH=02h of 80h's sector 0 to 0600h, its
# flags, DL after and AH (7 to 9); of 81h's to 0800h, its flags and AH (10,
# 11); AX=4B01h for drive 00h, its flags and AH (12, 13) and its packet
# (16 on, the media type at 17).
REPORT, REPORT_MARK, REPORT_BYTES = 0x500, b"TSYS", 0x500
SYSTEM_SECTOR = boot_sector(assemble(
    0x7C00,
    b"\x31\xc0\x8e\xd8\x8e\xc0\xfa\x8e\xd0\xbc\x00\x7c\xfb\xfc",  # DS, ES, SS 0; SP 7C00h
    b"\xbf\x00\x05\xb9\x80\x02\xf3\xab",  # 0500h to 09FFh cleared
    b"\x88\x16\x04\x05",  # mov [0504h],dl
    b"\xb4\x08\xb2\x80\x31\xff\xcd\x13",  # int 13h AH=08h, DL=80h, ES:DI 0
    b"\x9c\x58\xa2\x05\x05\x88\x16\x06\x05\x1e\x07",  # flags, DL; ES 0
    b"\xb8\x01\x02\xb9\x01\x00\xba\x80\x00\xbb\x00\x06\xcd\x13",  # 80h's sector 0 to 0600h
    b"\x88\x26\x09\x05\x9c\x58\xa2\x07\x05\x88\x16\x08\x05",  # AH, flags, DL
    b"\xb8\x01\x02\xb9\x01\x00\xba\x81\x00\xbb\x00\x08\xcd\x13",  # 81h's to 0800h
    b"\x88\x26\x0b\x05\x9c\x58\xa2\x0a\x05",  # AH, flags
    b"\xc6\x06\x10\x05\x13\xb8\x01\x4b\xb2\x00\xbe\x10\x05\xcd\x13",  # AX=4B01h, DL=00h
    b"\x88\x26\x0d\x05\x9c\x58\xa2\x0c\x05",  # AH, flags
    b"\xc7\x06\x00\x05" + REPORT_MARK[:2] + b"\xc7\x06\x02\x05" + REPORT_MARK[2:],
    b"\xbe", address("said"), b"\xe8", near("print"),
    b"\x8a\x16\x04\x05\x88\xd0\xc0\xe8\x04\xe8", near("digit"),  # DL at entry; shr al,4
    b"\x88\xd0\xe8", near("digit"),  # mov al,dl
    b"\xbe\x00\x06\xbf\x00\x7c\xb9\x00\x01\xf3\xa7",  # repe cmpsw, 0600h with 7C00h
    b"\xbe", address("other"), b"\x75", short("end"), b"\xbe", address("same"),
    "end", b"\xe8", near("print"),
    "halt", b"\xf4\xeb", short("halt"),
    # digit: AL's low 4 bits in hexadecimal.
    "digit", b"\x24\x0f\x04\x30\x3c\x39\x76\x02\x04\x07",
    b"\xb4\x0e\xbb\x07\x00\xcd\x10\xc3",
    *print_string(),
    "said", b"test system: DL=\0",
    "same", b"h, disk 80h holds this sector\0",
    "other", b"h, disk 80h holds another\0"))

# What a sector booted before the stick leaves: the text mode in 40 columns,
# or in 50 rows (the 8 by 8 font); or the 64 KiB the program will run in
# (segment 07C0h) filled with a pattern, as a warm start leaves memory.
SET_40_COLUMNS = b"\xb8\x01\x00\xcd\x10"  # int 10h AX=0001h
SET_50_ROWS = b"\xb8\x12\x11\xb3\x00\xcd\x10"  # int 10h AX=1112h, BL=0
DIRTY_MEMORY = (b"\xb8\xc0\x07\x8e\xc0\x31\xff\xb9\x00\x80"  # ES:DI 07C0:0000h, CX 8000h
                b"\xb8\xa5\x5a\xf3\xab\x31\xc0\x8e\xc0")  # rep stosw 5AA5h; ES 0
# Or the whole screen blank in yellow on blue (IN_1E), the cursor at its top.
SET_1E = (b"\xb8\x00\x06\xb7\x1e\x31\xc9\xba\x4f\x18\xcd\x10"  # int 10h AX=0600h, BH=1Eh
          b"\xb4\x02\x30\xff\x31\xd2\xcd\x10")  # int 10h AH=02h: page 0, row 0, column 0
# The same for UEFI, by an application booted before the stick: ConOut's
# attribute 1Eh (SetAttribute), its screen cleared (ClearScreen), then an
# error returned, EFI_UNSUPPORTED, so that the boot manager tries the next
# option. x64, in the firmware's calling convention:
#   push rbx; sub rsp, 32; mov rbx, [rdx+40h] (the system table's ConOut);
#   mov rcx, rbx; mov edx, 1Eh; call [rbx+28h]; mov rcx, rbx; call [rbx+30h];
#   mov rax, 8000000000000003h; add rsp, 32; pop rbx; ret
SET_1E_EFI = (b"\x53\x48\x83\xec\x20\x48\x8b\x5a\x40"
              b"\x48\x89\xd9\xba\x1e\x00\x00\x00\xff\x53\x28\x48\x89\xd9\xff\x53\x30"
              b"\x48\xb8" + struct.pack("<Q", 0x8000000000000003) + b"\x48\x83\xc4\x20\x5b\xc3")


# What it leaves in the BIOS data area's bytes for programs (0000:04F0h),
# to say that it ran.
BEFORE_MARK = b"TS"


def before_the_stick(setup):
    """A floppy's boot sector that moves itself to 0600h, does setup, then
    reads the first hard disk's sector 0 to 7C00h and starts it there with
    DL 80h, as a BIOS would."""
    return boot_sector(assemble(
        0x0600,
        b"\x31\xc0\x8e\xd8\x8e\xc0\xfa\x8e\xd0\xbc\x00\x7c\xfb\xfc",  # DS, ES, SS 0; SP 7C00h
        b"\xbe\x00\x7c\xbf\x00\x06\xb9\x00\x01\xf3\xa5",  # itself to 0600h
        b"\xea", address("moved"), b"\x00\x00",  # jmp 0:moved
        "moved", b"\xc7\x06\xf0\x04" + BEFORE_MARK,  # mov word [04F0h], mark
        setup,
        b"\xb8\x01\x02\xb9\x01\x00\xba\x80\x00\xbb\x00\x7c\xcd\x13",  # to 7C00h
        b"\x72", short("halt"),
        b"\xea\x00\x7c\x00\x00",  # jmp 0:7C00h
        "halt", b"\xf4\xeb", short("halt")))


# The ARM64 hand-over: semihosting's SYS_EXIT (18h), its block of two
# words the reason (an application's exit, 20026h) and the status, which
# qemu ends with.
#   adr x1, block; mov w0, #18h; hlt #F000h; b .; block: .quad 20026h, 2Ah
HANDOVER_ARM64 = struct.pack("<IIIIQQ", 0x10000081, 0x52800300, 0xD45E0000, 0x14000000,
                             0x20026, HANDED_OVER)


# The x64 and IA32 hand-overs, the system that reports what the PC gave
# it: the variables BootCurrent and BootNext, each read by the firmware's
# GetVariable as three bytes written to REPORT_PORT (the status's low byte,
# then the value's two), before its status to isa-debug-exit.
REPORT_PORT = 0xE9
# GetVariable's status's low byte for a variable that is not there.
NOT_FOUND = 14


def handover_x64(status):
    return b"".join([
        b"\x48\x83\xec\x38",  # sub rsp,38h: the calls' shadow space, aligned
        b"\x48\x8b\x5a\x58",  # mov rbx,[rdx+58h]: the runtime services
        b"\x48\x8d\x0d\x67\x00\x00\x00",  # lea rcx,[current]
        b"\xe8\x13\x00\x00\x00",  # call get
        b"\x48\x8d\x0d\x73\x00\x00\x00",  # lea rcx,[next]
        b"\xe8\x07\x00\x00\x00",  # call get
        b"\xb0", bytes([status]), b"\xe6\xf4",  # mov al,status; out f4h,al
        b"\xf4\xeb\xfd",  # hlt; jmp hlt
        # get: GetVariable(rcx, the global GUID, 0, [2], word) to the port.
        b"\x48\x83\xec\x38",  # sub rsp,38h
        b"\x48\x8d\x15\x34\x00\x00\x00",  # lea rdx,[guid]
        b"\x45\x31\xc0",  # xor r8d,r8d
        b"\x4c\x8d\x4c\x24\x28",  # lea r9,[rsp+28h]: the size
        b"\x49\xc7\x01\x02\x00\x00\x00",  # mov qword [r9],2
        b"\x48\x8d\x44\x24\x30",  # lea rax,[rsp+30h]: the value
        b"\x48\x89\x44\x24\x20",  # mov [rsp+20h],rax: the fifth argument
        b"\x66\xc7\x00\x00\x00",  # mov word [rax],0
        b"\xff\x53\x48",  # call [rbx+48h]: GetVariable
        b"\x66\xba", struct.pack("<H", REPORT_PORT),  # mov dx,port
        b"\xee",  # out dx,al: the status
        b"\x66\x8b\x44\x24\x30\xee\x88\xe0\xee",  # the value's two bytes
        b"\x48\x83\xc4\x38\xc3",  # add rsp,38h; ret
        # guid, current, next.
        efi_vars.GLOBAL.bytes_le,
        "BootCurrent\0".encode("utf-16-le"), "BootNext\0".encode("utf-16-le")])


def handover_ia32(status):
    return b"".join([
        b"\xe8\x00\x00\x00\x00\x5d",  # call here; here: pop ebp
        b"\x8b\x44\x24\x08\x8b\x58\x38",  # the system table; its runtime services
        b"\x8d\x8d\x72\x00\x00\x00",  # lea ecx,[current]
        b"\xe8\x12\x00\x00\x00",  # call get
        b"\x8d\x8d\x8a\x00\x00\x00",  # lea ecx,[next]
        b"\xe8\x07\x00\x00\x00",  # call get
        b"\xb0", bytes([status]), b"\xe6\xf4",  # mov al,status; out f4h,al
        b"\xf4\xeb\xfd",  # hlt; jmp hlt
        # get: GetVariable(ecx, the global GUID, 0, [2], word) to the port.
        b"\x83\xec\x08\xc7\x04\x24\x02\x00\x00\x00",  # the size, 2
        b"\x66\xc7\x44\x24\x04\x00\x00",  # the value, 0
        b"\x8d\x44\x24\x04\x50\x8d\x44\x24\x04\x50",  # push the value's, the size's
        b"\x6a\x00\x8d\x85\x62\x00\x00\x00\x50\x51",  # push 0, guid, the name
        b"\xff\x53\x30\x83\xc4\x14",  # call GetVariable; add esp,20
        b"\x66\xba", struct.pack("<H", REPORT_PORT), b"\xee",  # the status
        b"\x66\x8b\x44\x24\x04\xee\x88\xe0\xee",  # the value's two bytes
        b"\x83\xc4\x08\xc3",  # add esp,8; ret
        efi_vars.GLOBAL.bytes_le,
        "BootCurrent\0".encode("utf-16-le"), "BootNext\0".encode("utf-16-le")])


def handover_efi(arch="x64", status=HANDED_OVER, code=None):
    """An EFI application, as small as a PE image can be: one section of
    code, for x64 and IA32 the reports above, ending qemu with status; for
    ARM64 semihosting's exit; or code, another application's. Its code is
    position-independent, so it needs no relocations."""
    code = code or (HANDOVER_ARM64 if arch == "aa64" else
                    (handover_ia32 if arch == "ia32" else handover_x64)(status))
    dos = b"MZ".ljust(0x3C, b"\0") + struct.pack("<I", 0x40)
    machine = {"x64": 0x8664, "aa64": 0xAA64, "ia32": 0x014C}[arch]
    if arch == "ia32":
        # PE32: a base of data, and 32-bit fields where PE32+ has 64-bit.
        optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 0, 0, 0x200, 0, 0,
                               0x1000, 0x1000, 0, 0x10000000, 0x1000, 0x200,
                               0, 0, 0, 0, 0, 0, 0, 0x2000, 0x200, 0, 10,
                               0, 0x10000, 0x1000, 0x10000, 0x1000, 0, 16) + bytes(16 * 8)
    else:
        optional = struct.pack("<HBBIIIIIQIIHHHHHHIIIIHHQQQQII", 0x20B, 0, 0, 0x200, 0, 0,
                               0x1000, 0x1000, 0x10000000, 0x1000, 0x200, 0, 0, 0, 0, 0, 0,
                               0, 0x2000, 0x200, 0, 10,  # an EFI application
                               0, 0x10000, 0x1000, 0x10000, 0x1000, 0, 16) + bytes(16 * 8)
    coff = struct.pack("<4sHHIIIHH", b"PE\0\0", machine, 1, 0, 0, 0, len(optional),
                       0x0022)  # an executable image, any address
    section = struct.pack("<8sIIIIIIHHI", b".text", len(code), 0x1000, 0x200, 0x200, 0, 0,
                          0, 0, 0x60000020)  # code, executable, readable
    return (dos + coff + optional + section).ljust(0x200, b"\0") + code.ljust(0x200, b"\0")


def qmp_socket(path):
    """A socket connected to qemu's QMP, or None while qemu cannot take one:
    it makes the socket's file before it listens on it."""
    sock = socket.socket(socket.AF_UNIX)
    try:
        sock.connect(path)
    except (FileNotFoundError, ConnectionRefusedError):
        sock.close()
        return None
    sock.settimeout(WAIT_SECONDS)
    return sock


class Qmp:
    def __init__(self, sock):
        self.sock = sock
        self.file = self.sock.makefile("rb")
        self.read()
        self.ask("qmp_capabilities")

    def read(self):
        while True:
            said = json.loads(self.file.readline() or b'{"error": "closed"}')
            if "event" not in said:
                return said

    def ask(self, command, **arguments):
        self.sock.sendall(json.dumps({"execute": command, "arguments": arguments}).encode())
        said = self.read()
        if "error" in said:
            raise RuntimeError(f"QMP {command}: {said['error']}")
        return said["return"]

    def keys(self, held):
        """For each list of names in turn, presses its keys in turn and lets
        them go in reverse, all queued at the keyboard before qemu answers,
        so that the trace then holds every byte of them."""
        def event(name, down):
            return {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": name}}}
        self.ask("input-send-event", events=[
            e for names in held for e in [event(n, True) for n in names]
            + [event(n, False) for n in reversed(names)]])

    def close(self):
        self.sock.close()


def read_ppm(path):
    """A binary PPM, as qemu's screendump writes it: (width, height, RGB bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not header:
        raise AssertionError(f"not a PPM with 8-bit colours: {data[:20]!r}")
    width, height = int(header.group(1)), int(header.group(2))
    pixels = data[header.end():]
    if len(pixels) < width * height * 3:
        raise AssertionError(f"a PPM of {width}x{height} cut short at {len(pixels)} bytes")
    return width, height, pixels


def text_area(width, height):
    """Where the program draws its 80 by 25 cells, and their size."""
    left, top, across, down = vga_picture.layout(width, height)
    if not across or not down:
        raise AssertionError(f"a picture of {width}x{height} has no room for {COLUMNS}x{ROWS}"
                             " cells")
    return left, top, across, down


def lit_cells(width, height, pixels, colours=GREY_ON_BLACK):
    """The screen as 25 rows of '#' for a cell with any pixel other than the
    background of colours (a text mode's attribute), '.' for one without;
    and whether any pixel outside the text area is not black."""
    left, top, across, down = text_area(width, height)
    stride, background = width * 3, vga_picture.PALETTE[colours >> 4 & 7]
    blank_line = vga_picture.PALETTE[0] * width
    start, end = left * 3, (left + COLUMNS * across) * 3
    blank_text, blank_cell = background * (COLUMNS * across), background * across
    outside = False
    rows = []
    for r in range(ROWS):
        lit = [False] * COLUMNS
        for y in range(top + r * down, top + (r + 1) * down):
            line = pixels[y * stride:(y + 1) * stride]
            outside = outside or line[:start] != blank_line[:start] or line[end:] != \
                blank_line[end:]
            text = line[start:end]
            if text == blank_text:
                continue
            for c in range(COLUMNS):
                at = c * across * 3
                lit[c] = lit[c] or text[at:at + across * 3] != blank_cell
        rows.append("".join("#" if x else "." for x in lit))
    for y in [*range(top), *range(top + ROWS * down, height)]:
        outside = outside or pixels[y * stride:(y + 1) * stride] != blank_line
    return rows, outside


def picture_colours(width, height, pixels, colours):
    """The colours of a screendump other than black outside the text area
    and the two of colours (an attribute) and their mixes inside it, by
    where they are."""
    left, top, across, down = text_area(width, height)
    stride, start, end = width * 3, left * 3, (left + COLUMNS * across) * 3
    allowed = vga_picture.mixes(colours & 15, colours >> 4 & 7)
    lines = {"inside": set(), "outside the cells": set()}
    for y in range(height):
        line = pixels[y * stride:(y + 1) * stride]
        if top <= y < top + ROWS * down:
            lines["inside"].add(line[start:end])
            lines["outside the cells"].add(line[:start] + line[end:])
        else:
            lines["outside the cells"].add(line)
    # Each distinct line's pixels: most lines are alike.
    inside, outside = ({line[x:x + 3] for line in lines[where] for x in range(0, len(line), 3)}
                       for where in ("inside", "outside the cells"))
    return {where: sorted(c.hex() for c in found - ok) for where, found, ok in
            (("outside the cells", outside, {vga_picture.PALETTE[0]}),
             ("inside", inside, allowed)) if found - ok}


def filled_cells(rows):
    """The native rows as the cells they fill: '#' for a character that is
    not a blank."""
    return ["".join("." if ch == " " else "#" for ch in row.ljust(COLUMNS)[:COLUMNS])
            for row in rows]


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def firmware(name):
    for folder in ("/usr/share/OVMF", "/usr/share/ovmf", "/usr/share/qemu", "/usr/share/AAVMF"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            return path
    raise AssertionError(f"no {name}: install ovmf, ovmf-ia32 and qemu-efi-aarch64")


class Machine:
    """A UEFI machine other than the x86-64 PC, booted from the stick, which
    holds its .EFI as \\EFI\\BOOT\\file, with a next disk holding the
    test's own application for it. arch: the hand-over's (handover_efi); usb_keys: its keyboard
    is on USB, not PS/2; silent: it has no PC speaker; status: what qemu
    ends with once the hand-over has run."""

    def __init__(self, file, arch, qemu, options, display, disk_options, usb_keys, silent,
                 status):
        self.file, self.arch, self.qemu, self.options = file, arch, qemu, options
        self.display, self.disk_options, self.usb_keys = display, disk_options, usb_keys
        self.silent, self.status = silent, status


MACHINES = {
    # ARM64 under AAVMF, its display ramfb (800 by 600), its disks on
    # virtio, its hand-over by semihosting. Counted in instructions, so
    # that its prompt's time is qemu's own.
    "uefi-arm64": Machine(
        "BOOTAA64.EFI", "aa64", "qemu-system-aarch64",
        lambda pc: ["-machine", "virt,accel=tcg", "-cpu", "cortex-a57",
                    "-icount", ARM_ICOUNT, "-semihosting-config", "enable=on,target=native",
                    "-drive", f"if=pflash,format=raw,readonly=on,file={firmware('AAVMF_CODE.fd')}",
                    "-drive", f"if=pflash,format=raw,file={pc.copy_of('AAVMF_VARS.fd')}",
                    "-device", "qemu-xhci", "-device", "usb-kbd"],
        ("-device", "ramfb"), dict(device="virtio-blk-pci"), True, True, HANDED_OVER),
    # A PC with 32-bit UEFI: OVMF's IA32 build, which Debian has only
    # with Secure Boot, so with SMM; nothing is enrolled, so it boots any
    # application.
    "uefi-ia32": Machine(
        "BOOTIA32.EFI", "ia32", "qemu-system-x86_64",
        lambda pc: ["-machine", "q35,smm=on,accel=tcg",
                    "-global", "driver=cfi.pflash01,property=secure,value=on",
                    "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                    "-drive", "if=pflash,format=raw,readonly=on,"
                    f"file={firmware('OVMF32_CODE_4M.secboot.fd')}",
                    "-drive", f"if=pflash,format=raw,file={pc.copy_of('OVMF32_VARS_4M.fd')}"],
        ("-vga", "std"), None, False, False, HANDED_OVER * 2 + 1),
}
# 2^2 ns an instruction, as uefi_display_test.py counts; the generic
# timer's counter, at qemu's 62.5 MHz.
ARM_ICOUNT, ARM_TICK_NANOSECONDS = "shift=2", 16
# The ARM64 prompt, in qemu's time: AAVMF, under TCG, is slow.
ARM_PROMPT_SECONDS = 60


# For every UEFI machine booted from the network: Debian 13's OVMF
# (2025.02) makes no network boot option without a random number
# generator.
RNG = ["-device", "virtio-rng-pci"]
# AAVMF takes its random numbers from the processor (the RNDR instruction),
# not from a virtio device: Debian 13's makes no network boot option on a
# Cortex-A57. So a processor that has them, its pointer authentication by
# qemu's own algorithm, which TCG runs fast. qemu takes the last -cpu.
ARM_RNG = ["-cpu", "max,pauth-impdef=on"]


def offers_network_boot(log):
    """Whether the UEFI boot manager, by its log, had a network boot option
    to try. Given RNG, a firmware with a network stack has; one without
    goes on to the disks or its shell, which no test of a network boot can
    pass."""
    return b"PXE" in log


def efi_disk(path, name, data):
    """A disk that is one FAT volume, no partitions, with \\EFI\\BOOT\\name:
    the firmware boots a whole disk's file system as it boots a
    partition's."""
    with open(path + ".efi", "wb") as f:
        f.write(data)
    mkfs = shutil.which("mkfs.fat") or "/usr/sbin/mkfs.fat"
    for command in ([mkfs, "-C", "-i", "50524B53", path, "2048"],
                    ["mmd", "-i", path, "::/EFI", "::/EFI/BOOT"],
                    ["mcopy", "-i", path, path + ".efi", f"::/EFI/BOOT/{name}"]):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return path


def report_port(pc):
    """qemu's arguments for the port the x64 and IA32 hand-overs report to,
    into a file in pc's folder."""
    return ["-chardev", f"file,id=report,path={pc.path('report')}",
            "-device", f"isa-debugcon,iobase={REPORT_PORT:#x},chardev=report"]


def said_a_boot_failed(pc):
    """The lines of the firmware's serial console that say a boot failed."""
    with open(pc.serial, "rb") as f:
        said = f.read().decode("latin-1")
    lines = re.sub(r"\x1b\[[0-9;=?]*[A-Za-z]", "\n", said)
    return re.findall(r"[^\r\n]*(?:failed to start|Aborted)[^\r\n]*", lines)


def handed_over_report(pc, option=None):
    """After the x64 or IA32 hand-over: None if it was booted as option (by default
    the next disk's, the one on q35's SATA port 1, as the firmware named it)
    and BootNext was gone when it ran; else what was wrong."""
    with open(pc.path("report"), "rb") as f:
        report = f.read()
    if len(report) != 6:
        return f"the hand-over reported {report.hex()}, not its two variables' 6 bytes"
    options = efi_vars.boot_options(pc.variables)
    if option is None:
        disks = [n for n, (_, _, path) in options.items()
                 if path == efi_vars.q35_sata(1) + efi_vars.END]
        if len(disks) != 1:
            return f"not one boot option for the next disk: {options}"
        option = disks[0]
    current, current_status = struct.unpack_from("<H", report, 1)[0], report[0]
    if current_status or current != option:
        def named(n):
            return f"Boot{n:04X} ({options[n][1] if n in options else 'no such option'!r})"
        return (f"the hand-over was booted as {named(current)}, not as {named(option)}"
                f" (GetVariable's status {current_status:#x})")
    if report[3] != NOT_FOUND:
        return (f"BootNext still there when the hand-over ran: Boot"
                f"{struct.unpack_from('<H', report, 4)[0]:04X}")
    return None


def disk(name, file, order=None, bus=None, device="ide-hd", options=""):
    """A disk of file's bytes, booted in order if given."""
    return ["-drive", f"if=none,id={name},format=raw,file={file}",
            "-device", f"{device},drive={name}" + ("" if order is None else f",bootindex={order}")
            + (f",bus={bus}" if bus else "") + options]


def floppy(file, order):
    return ["-drive", f"if=floppy,format=raw,file={file}",
            "-global", f"isa-fdc.bootindexA={order}"]


class Variant:
    """The BIOS booted from the stick otherwise than the bios-disk way: the
    sessions of the table typed at it, by name; its disks, by devices(pc),
    which finds the stick's copy and the next boot devices in pc's folder;
    its text mode's size, and the colours the screen is left in (the text
    mode's attribute); whether EXIT is to start the test's system,
    rather than hand the PC to a next boot device; and check(pc), which
    says, once the prompt shows, if the set-up was not in force (None if
    it was), so that a session cannot pass without it. With uefi, it is
    booted by OVMF from devices(pc) instead, the stick not among them
    unless devices puts it there, and EXIT must start the Boot#### boots
    (by default the next disk's). With plain, the devices of the PC as
    found, the stick taken out, the test's system's report must be the one
    that a plain boot of them gives it, but for the differences named in
    allowed (ALLOWED)."""

    def __init__(self, name, sessions, devices, columns=COLUMNS, rows=ROWS, system=False,
                 check=None, uefi=False, colours=GREY_ON_BLACK, plain=None, allowed=(),
                 boots=None):
        self.name, self.sessions, self.devices = name, sessions, devices
        self.boots = boots
        self.columns, self.rows, self.system = columns, rows, system
        self.colours = colours
        self.check = check or (lambda pc: None)
        self.uefi = uefi
        self.plain, self.allowed = plain, allowed


def file_of(pc, name, data):
    with open(pc.path(name), "wb") as f:
        f.write(data)
    return pc.path(name)


def system_disk(pc):
    return file_of(pc, "system.img", SYSTEM_SECTOR.ljust(usb_image.FLOPPY_BYTES, b"\0"))


def system_alone(pc):
    """The test's system on the one IDE disk, booted first."""
    return disk("system", system_disk(pc), 0)


def system_alone_with_xhci(pc):
    return ["-device", "qemu-xhci,id=xhci", *system_alone(pc)]


def floppy_copy(pc):
    shutil.copyfile(FLOPPY, pc.path("floppy.img"))
    return pc.path("floppy.img")


def started_by(setup):
    """A floppy's sector that does setup, then starts the stick, as the BIOS
    would; and a hard disk behind the stick, which EXIT starts."""
    return lambda pc: [*floppy(file_of(pc, "before.img", before_the_stick(setup)), 0),
                       *disk("usb", pc.path("usb.img"), 1), *disk("next", pc.path("next.img"))]


def set_up_first(pc):
    """For UEFI: the set-up application's disk booted first, then the
    stick, then the next disk."""
    shutil.copyfile(USB, pc.path("usb.img"))
    setup = efi_disk(pc.path("setup.img"), "BOOTX64.EFI", handover_efi(code=SET_1E_EFI))
    return [*disk("setup", setup, 0, "ide.0"), *disk("usb", pc.path("usb.img"), 1, "ide.1"),
            *disk("next", pc.path("next.img"), 2, "ide.2")]


def text_looks(screen):
    """How a terminal's capture (tmux's, with -e) shows its characters: the
    set of (bright, foreground, background) its SGR sequences leave each
    character that is not a blank in. tmux writes them as it likes (a reset
    first, or not), so they are followed, not compared."""
    plain = (False, None, None)
    bright, foreground, background = plain
    looks = set()
    for part in re.split(f"({SGR})", screen):
        if not re.fullmatch(SGR, part):
            if part.strip():
                looks.add((bright, foreground, background))
            continue
        for code in (int(c or 0) for c in part[2:-1].split(";")):
            if code == 0:
                bright, foreground, background = plain
            elif code in (1, 22):
                bright = code == 1
            elif 30 <= code <= 37 or 90 <= code <= 97:
                bright, foreground = bright or code >= 90, 30 + code % 10
            elif code == 39:
                foreground = None
            elif 40 <= code <= 47:
                background = code
            elif code == 49:
                background = None
    return looks


def was_set_up_first(pc):
    with open(pc.serial, "rb") as f:
        if SERIAL_COLOURS[IN_1E].encode() in f.read():
            return None
    return "the test's application before the stick did not run: no 1Eh on the serial console"


def was_started_by(pc):
    if pc.memory(0x4F0, 2) != BEFORE_MARK:
        return "the test's sector before the stick did not run: no mark at 0000:04F0h"
    return None


def failing_once(pc):
    """The stick, its fifth sector failing once to read, as a worn disk's
    may: its program's sectors are read after sector 0, one at a time."""
    config = file_of(pc, "blkdebug.conf", b'[inject-error]\nevent = "read_aio"\n'
                     b'errno = "5"\nsector = "5"\nonce = "on"\n')
    return ["-drive", f"if=none,id=usb,driver=raw,file.driver=blkdebug,file.config={config},"
            f"file.image.filename={pc.path('usb.img')}", "-device", "ide-hd,drive=usb,bootindex=0",
            *floppy(pc.path("next-floppy.img"), 1), "-trace", "ide_sector_read"]


def failed_once(pc):
    with open(pc.trace, "rb") as f:
        reads = f.read().count(b"ide_sector_read sector=5 ")
    return None if reads == 2 else \
        f"sector 5 read {reads} times, not twice: once failing, then again"


def of_2_heads(pc):
    """The stick as a disk of 2 heads and 4 sectors a track; SeaBIOS gives
    its int 13h that geometry itself, not one of 63 sectors a track, when
    told to translate none, and says so on its debugging port."""
    return [*disk("usb", pc.path("usb.img"), 0,
                  options=",cyls=2048,heads=2,secs=4,bios-chs-trans=none"),
            *floppy(pc.path("next-floppy.img"), 1),
            "-chardev", f"file,id=said,path={pc.path('seabios.log')}",
            "-device", "isa-debugcon,iobase=0x402,chardev=said"]


def had_2_heads(pc):
    with open(pc.path("seabios.log"), "rb") as f:
        said = f.read()
    if b"LCHS=1024/2/4 " in said:
        return None
    return f"SeaBIOS gave the disk another geometry: {re.findall(rb'drive .*CHS.*', said)}"


# A decoy's status: the hand-over's, other than HANDED_OVER.
DECOY = 0x15
# The options ahead_of_the_system writes: the stick; a disabled one, of a
# decoy disk; one of 2,100 bytes of optional data and one plain, each of
# the next disk.
STICK, DISABLED, LARGE, PLAIN = 0x100, 0x101, 0x102, 0x103


def ahead_of_the_system(pc):
    """The stick, the next disk and a decoy's, with no boot order from qemu:
    OVMF keeps the boot order it finds, the options it makes for the disks
    after it (and drops from it the numbers of options that are not there).
    The order, written into the firmware's variables before the boot: the
    stick; a disabled option of the decoy, whose application ends qemu with
    DECOY's status; 300 disabled options of the next disk (a boot order
    longer than 256); LARGE, of the next disk, which EXIT must start; and
    another of the next disk."""
    shutil.copyfile(USB, pc.path("usb.img"))
    decoy = efi_disk(pc.path("decoy.img"), "BOOTX64.EFI", handover_efi(status=DECOY))
    disk_path = efi_vars.q35_sata(1) + efi_vars.END
    unused = range(0x200, 0x200 + 300)
    efi_vars.add(pc.variables, {
        **{f"Boot{n:04X}": efi_vars.option("unused", disk_path, attributes=0) for n in unused},
        f"Boot{STICK:04X}": efi_vars.option("the stick", efi_vars.q35_sata(0) + efi_vars.END),
        f"Boot{DISABLED:04X}": efi_vars.option("disabled", efi_vars.q35_sata(2) + efi_vars.END,
                                               attributes=0),
        f"Boot{LARGE:04X}": efi_vars.option("a loader's command line", disk_path,
                                            optional=b"x" * 2100),
        f"Boot{PLAIN:04X}": efi_vars.option("the system", disk_path),
        "BootOrder": struct.pack("<304H", STICK, DISABLED, *unused, LARGE, PLAIN)})
    return [*disk("usb", pc.path("usb.img"), bus="ide.0"),
            *disk("next", pc.path("next.img"), bus="ide.1"),
            *disk("decoy", decoy, bus="ide.2")]


VARIANTS = [
    Variant("bios-disk, a system on the second IDE disk", ["exit"],
            lambda pc: [*disk("usb", pc.path("usb.img"), 0), *disk("system", system_disk(pc), 1)],
            system=True, plain=system_alone, allowed=("the handler's KiB", "the stick plugged in")),
    Variant("bios-usb, a system on IDE", ["exit"],
            lambda pc: ["-device", "qemu-xhci,id=xhci",
                        *disk("usb", pc.path("usb.img"), 0, "xhci.0", "usb-storage"),
                        *disk("system", system_disk(pc), 1)],
            system=True, plain=system_alone_with_xhci,
            allowed=("the handler's KiB", "the stick plugged in")),
    # Disk 80h is the system's already: no handler may stay.
    Variant("bios-floppy, a system on disk 80h", ["exit"],
            lambda pc: [*floppy(floppy_copy(pc), 0), *disk("system", system_disk(pc), 1)],
            system=True, plain=system_alone),
    Variant("bios-disk in 40 columns", ["five-way rows", "backspace across a row's end"],
            started_by(SET_40_COLUMNS), columns=40, check=was_started_by),
    Variant("bios-disk in 50 rows", ["every text of the table"], started_by(SET_50_ROWS),
            rows=50, check=was_started_by),
    Variant("bios-disk, memory left dirty", ["start-up banner"], started_by(DIRTY_MEMORY),
            check=was_started_by),
    # Set up in yellow on blue, which the program keeps, as DOS does.
    Variant("bios-disk in 1Eh", ["cls, five-way rows, backspace across a row's end"],
            started_by(SET_1E), check=was_started_by, colours=IN_1E),
    Variant("uefi in 1Eh", ["cls, five-way rows, backspace across a row's end"], set_up_first,
            check=was_set_up_first, uefi=True, colours=IN_1E),
    Variant("bios-disk, a sector failing once", ["start-up banner"], failing_once,
            check=failed_once),
    # The program's sectors cross cylinders here, as well as heads; on the
    # geometry qemu guesses for the stick (6 heads, 4 sectors a track) they
    # stay in cylinder 0.
    Variant("bios-disk of 2 heads, 4 sectors a track", ["start-up banner"], of_2_heads,
            check=had_2_heads),
    Variant("uefi, a disabled option and one of 2,100 bytes ahead of the system", ["exit"],
            ahead_of_the_system, uefi=True, boots=LARGE),
]
BY_VARIANT = {v.name: v for v in VARIANTS}


class Pc:
    """One qemu, booted one way, in a folder of its own."""

    def take_fields(self, way, prefix, variant=None):
        """The fields this class's methods use, for a PC booted any way (a
        variant's, if given, whatever its name)."""
        self.way = way
        self.variant = variant or BY_VARIANT.get(way)
        self.found_colours = self.variant.colours if self.variant else GREY_ON_BLACK
        self.machine = machine = MACHINES.get(way)
        # Keyboard events that reach the program at once: a PS/2
        # keyboard's bytes, or a USB keyboard's events, two a key (qemu's
        # HID queue holds 16).
        self.key_queue, self.key_bytes = (16, 2) if machine and machine.usb_keys \
            else (KEYBOARD_QUEUE, QCODE_BYTES)
        self.columns, self.height = (self.variant.columns, self.variant.rows) if self.variant \
            else (COLUMNS, ROWS)
        self.folder = tempfile.mkdtemp(prefix=prefix)
        self.started = time.monotonic()
        self.keepers = []
        self.trace = self.path("trace.log")
        self.traced = self.queued = self.taken = self.tones = 0
        self.sounding = False
        # The BIOS clock's ticks so far, the tick a tone started at, and the
        # ticks each finished tone lasted.
        self.ticks = self.tone_started = 0
        self.tone_ticks = []
        self.qmp_path = self.path("qmp")
        self.serial = self.path("serial")
        self.disks = []
        self.term = None
        self.last_rows = None
        self.pictures = 0
        self.paused = False
        # The UEFI firmware's variables, once copied for the PC.
        self.variables = None

    def __init__(self, way, display=("-vga", "std"), variant=None):
        """display: qemu's options for the display, and any others."""
        self.take_fields(way, "prankshell-pc-", variant)
        machine = self.machine
        if machine and display == ("-vga", "std"):
            display = machine.display
        qemu = machine.qemu if machine else "qemu-system-x86_64"
        command = [shutil.which(qemu) or qemu, "-nodefaults",
                   "-display", "none", *display, "-m", "128",
                   "-qmp", f"unix:{self.qmp_path},server=on,wait=off",
                   "-trace", "memory_region_ops_write", "-trace", "ps2_put_keycode",
                   "-trace", "ps2_read_data", "-trace", "usb_xhci_xfer_success",
                   "-trace", "arm_gt_recalc"]
        if not machine:
            command += ["-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]
        uefi = way == "uefi" or bool(self.variant and self.variant.uefi)
        if not uefi and not machine:
            command += ["-icount", ICOUNT, "-trace", "pic_interrupt"]
        # The next boot device: a disk holding the test's own boot sector
        # and EFI application.
        next_disk = self.path("next.img")
        if machine:
            efi_disk(next_disk, machine.file, handover_efi(machine.arch))
        else:
            with open(next_disk, "wb") as f:
                f.write(usb_image.usb_image(HANDOVER_SECTOR, handover_efi(), 0))
        next_floppy = self.path("next-floppy.img")
        with open(next_floppy, "wb") as f:
            f.write(HANDOVER_SECTOR.ljust(usb_image.FLOPPY_BYTES, b"\0"))

        # Copies, which the PC could write (a stick is not read-only): written()
        # says if it did.
        if way == "bios-disk":
            shutil.copyfile(USB, self.path("usb.img"))
            command += ["-machine", "pc,accel=tcg", *disk("usb", self.path("usb.img"), 0),
                        *floppy(next_floppy, 1)]
        elif self.variant and not uefi:
            if USB:
                shutil.copyfile(USB, self.path("usb.img"))
            command += ["-machine", "pc,accel=tcg", *self.variant.devices(self)]
        elif machine:
            shutil.copyfile(USB, self.path("usb.img"))
            with open(self.serial, "wb"):
                pass
            buses = [{}, {}] if machine.disk_options else [dict(bus="ide.0"), dict(bus="ide.1")]
            command += [*machine.options(self),
                        *disk("usb", self.path("usb.img"), 0, **buses[0],
                              **(machine.disk_options or {})),
                        *disk("next", next_disk, 1, **buses[1], **(machine.disk_options or {})),
                        "-serial", f"file:{self.serial}",
                        *(report_port(self) if machine.arch == "ia32" else [])]
            self.term = harness.Terminal(["tail", "-c", "+1", "-f", self.serial])
            self.keep(self.term.folder.name,
                      int(self.term.tmux("display", "-p", "-t", "t", "#{pid}")))
        elif way == "bios-floppy":
            shutil.copyfile(FLOPPY, self.path("floppy.img"))
            command += ["-machine", "pc,accel=tcg", *floppy(self.path("floppy.img"), 0),
                        *disk("next", next_disk, 1)]
        else:
            if not self.variant:
                shutil.copyfile(USB, self.path("usb.img"))
            variables = self.copy_of("OVMF_VARS_4M.fd")
            with open(self.serial, "wb"):
                pass
            command += ["-machine", "q35,accel=tcg",
                        "-drive", f"if=pflash,format=raw,readonly=on,file={firmware('OVMF_CODE_4M.fd')}",
                        "-drive", f"if=pflash,format=raw,file={variables}",
                        *(self.variant.devices(self) if self.variant else
                          [*disk("usb", self.path("usb.img"), 0, "ide.0"),
                           *disk("next", next_disk, 1, "ide.1")]),
                        "-serial", f"file:{self.serial}", *report_port(self)]
            # The serial console, drawn by a terminal, whose server is kept
            # as qemu is.
            self.term = harness.Terminal(["tail", "-c", "+1", "-f", self.serial])
            self.keep(self.term.folder.name,
                      int(self.term.tmux("display", "-p", "-t", "t", "#{pid}")))
        self.take_disks(command)
        with open(self.trace, "w") as trace:
            self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=trace,
                                         start_new_session=True)
        self.keep(self.folder, self.qemu.pid)
        self.qmp = None
        try:
            self.connect()
        except BaseException:
            self.close()
            raise

    def take_disks(self, command):
        """The image files of qemu's disks, floppies and CDs, by the -drive
        options of its command, taken before qemu starts: the UEFI
        variables' flash is none."""
        self.disks = []
        for option, value in zip(command, command[1:]):
            if option == "-drive" and "if=pflash" not in value.split(","):
                self.disks += re.findall(r"(?:^|,)(?:file|file\.image\.filename)=([^,]+)", value)
        self.sums = {path: sha256(path) for path in self.disks}

    def written(self):
        """Which of qemu's disks no longer holds the bytes it held before
        qemu started, said as a session's error; None if none."""
        changed = [os.path.basename(path) for path in self.disks if sha256(path) != self.sums[path]]
        if not changed:
            return None
        return (f"the PC wrote {', '.join(changed)}: {'their' if changed[1:] else 'its'} bytes"
                " are not those before qemu started (sha256)")

    def connect(self):
        """QMP, once qemu takes it; or why qemu ended first."""
        try:
            sock = harness.wait_for(lambda: qmp_socket(self.qmp_path),
                                    "QMP connection accepted", WAIT_SECONDS,
                                    running=self.running)
        except AssertionError:
            if self.qemu.poll() is None:
                raise
            with open(self.trace) as f:
                raise AssertionError(f"qemu ended at start: {f.read()[-2000:]}") from None
        self.qmp = Qmp(sock)

    def keep(self, folder, group):
        """A keeper, as DOSBox has: if this test goes first, however it
        goes, it ends the process group and removes the folder."""
        keeper, told = dosbox_run.start_keeper(folder)
        told.write(f"{group}\n")
        told.flush()
        self.keepers.append((keeper, told))

    def path(self, name):
        return os.path.join(self.folder, name)

    def arm_clock(self):
        """qemu's own clock on the ARM machine, in seconds, to within the
        firmware's timer tick: the last deadline its generic timer was
        set to, in the counter's ticks of 16 ns (62.5 MHz). Counted
        instructions alone would leave out the firmware's idle waits."""
        with open(self.trace, "rb") as f:
            ticks = [int(t, 16) for t in re.findall(rb"next tick 0x([0-9a-f]+)", f.read())]
        ticks = [t for t in ticks if t < 1 << 63]
        return (ticks[-1] if ticks else 0) * ARM_TICK_NANOSECONDS / 1e9

    def copy_of(self, name):
        """A copy of the firmware's file name, which the PC may write: its
        variables, kept as the PC's."""
        shutil.copyfile(firmware(name), self.path(name))
        self.variables = self.path(name)
        return self.variables

    def rows(self):
        if self.term:
            return self.term.rows()
        cells, width = self.memory(0xB8000, self.columns * self.height * 2), self.columns * 2
        return [cells[r * width:(r + 1) * width:2].decode("cp437").replace("\0", " ").rstrip()
                for r in range(self.height)]

    def memory(self, at, size):
        """size bytes of the PC's memory from at."""
        self.qmp.ask("pmemsave", val=at, size=size, filename=self.path("memory"))
        with open(self.path("memory"), "rb") as f:
            return f.read()

    def cursor(self):
        """The BIOS's cursor on page 0, (column, row), as the BIOS data area
        keeps it; None once qemu has gone."""
        try:
            column, row = self.memory(0x450, 2)
        except (OSError, RuntimeError):
            return None
        return column, row

    def colours(self):
        """What is not in the colours the screen was found in: for BIOS,
        each cell of another attribute; for UEFI, the serial console's
        colours if the terminal's text is not all in those the firmware's
        console sent for them (once, before the first character, as the
        terminal sends a change; none for its own), and the colours of the
        display's picture, if any is other than black outside the cells and
        the attribute's two inside."""
        if self.term:
            screen = self.term.tmux("capture-pane", "-p", "-e", "-t", "t")
            odd = []
            looks, sent = text_looks(screen), text_looks(SERIAL_COLOURS[self.found_colours] + "x")
            if looks != sent:
                odd.append(f"the serial console's text in {sorted(looks, key=str)} (bright,"
                           f" foreground, background), not all in {sent.pop()}")
            picture = self.path("colours.ppm")
            self.qmp.ask("screendump", filename=picture)
            others = picture_colours(*read_ppm(picture), self.found_colours)
            if others:
                odd.append(f"the display's {others}")
            return odd
        cells = self.memory(0xB8000, self.columns * self.height * 2)
        # The first few, by row and column.
        return [(n // self.columns, n % self.columns, hex(a))
                for n, a in enumerate(cells[1::2]) if a != self.found_colours][:5]

    def running(self):
        return self.qemu.poll() is None

    def pause(self):
        """Holds the PC still; False if qemu has gone."""
        try:
            self.qmp.ask("stop")
        except (OSError, RuntimeError):
            return False
        self.paused = True
        return True

    def resume(self):
        if self.paused:
            self.paused = False
            try:
                self.qmp.ask("cont")
            except (OSError, RuntimeError):
                pass

    def cells(self):
        """The firmware's own screen, from a screendump: its lit cells,
        whether any pixel outside its text is lit, and the picture's size;
        None once qemu has gone."""
        picture = self.path("screen.ppm")
        try:
            self.qmp.ask("screendump", filename=picture)
        except (OSError, RuntimeError):
            return None
        self.pictures += 1
        width, height, pixels = read_ppm(picture)
        return (*lit_cells(width, height, pixels, self.found_colours), (width, height))

    def screen(self):
        """The rows, or None once they cannot be read: BIOS's go with qemu."""
        try:
            self.last_rows = self.rows()
            return self.last_rows
        except (OSError, RuntimeError):
            return None

    def seen(self):
        """The rows; once qemu has gone, its status and the rows last read."""
        rows = self.screen()
        if rows is not None:
            return rows
        return (f"(qemu gone, status {self.qemu.poll()}; the screen as last read:)\n"
                + harness.show(self.last_rows or "(none)"))

    def wait_rows(self, test, what, seconds=WAIT_SECONDS):
        def look():
            rows = self.screen()
            return rows is not None and test(rows)
        return harness.wait_for(look, what, seconds, seen=self.seen, running=self.running)

    def follow(self):
        """Reads what qemu has traced since the last call: the bytes of keys
        queued at the keyboard, those the controller has taken from it for
        the firmware, and the times the speaker went on (its gate and data
        bits in port 61h). The trace is qemu's standard error, written at
        once."""
        with open(self.trace, "rb") as f:
            f.seek(self.traced)
            lines = f.read().split(b"\n")[:-1]
        self.traced += sum(len(line) + 1 for line in lines)
        for line in lines:
            # F0h, a key's release, is joined to the next byte: they come
            # to the controller as one.
            if line.startswith(b"ps2_put_keycode") and not line.endswith(b"0xf0"):
                self.queued += 1
            elif line.startswith(b"ps2_read_data") or line.startswith(b"usb_xhci_xfer_success"):
                # A USB keyboard's report for each event taken.
                self.taken += 1
            elif line.startswith(TICK):
                self.ticks += 1
            elif b"'pcspk'" in line:
                value = int(re.search(rb"value (0x[0-9a-f]+)", line).group(1), 16)
                if value & 3 == 3 and not self.sounding:
                    self.tones += 1
                    self.tone_started = self.ticks
                elif value & 3 != 3 and self.sounding:
                    self.tone_ticks.append(self.ticks - self.tone_started)
                self.sounding = value & 3 == 3

    def type(self, keys):
        """Types each key once the controller has taken the last one's bytes
        (or more: it also hands the firmware its own answers), so that none
        is lost, however slowly the PC runs: the firmware takes them no
        faster than it keeps them. Keys that the firmware's buffer holds
        all at once, if the program has read all before them, go a few at
        a time, as many as the keyboard's queue surely holds."""
        self.follow()
        ahead = self.taken - self.queued
        chars = [char for key in keys for char in ([key] if isinstance(key, Key) else key)]
        at_once = len(chars) <= TYPE_AHEAD
        while chars:
            few = [chars.pop(0)]
            while at_once and chars and sum(len(qcodes(c)) for c in few + chars[:1]) \
                    * self.key_bytes <= self.key_queue:
                few.append(chars.pop(0))
            self.qmp.keys([qcodes(char) for char in few])
            if self.machine and self.machine.usb_keys:
                # Nothing traces a USB key queued: each press and release.
                self.queued += 2 * sum(len(qcodes(c)) for c in few)
            harness.wait_for(lambda: self.follow() or self.taken - self.queued >= ahead,
                             f"the keys {few!r} taken", WAIT_SECONDS, seen=self.seen,
                             running=self.running, every=KEY_POLL)

    def bells(self, expected):
        """How many times the speaker has gone on, once it has as often as
        expected and gone off again, or has had the time to: the tones go on
        in the background while the program runs."""
        try:
            harness.wait_for(lambda: self.follow() or self.tones >= expected and not self.sounding,
                             "bells", BELL_SECONDS, running=self.running)
        except AssertionError:
            pass
        return self.tones

    def ended(self):
        """qemu's status once it has ended by itself."""
        try:
            return self.qemu.wait(timeout=HANDOVER_SECONDS)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.qmp:
            self.qmp.close()
        if self.qemu.poll() is None:
            os.killpg(self.qemu.pid, signal.SIGKILL)
            self.qemu.wait()
        if self.term:
            self.term.close()
        for keeper, told in self.keepers:
            told.write("done\n")
            told.close()
            keeper.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def vector(low, number):
    offset, segment = struct.unpack_from("<HH", low, number * 4)
    return f"{segment:04X}:{offset:04X}"


def report(pc):
    """What the PC gave the test's system, as it recorded it (SYSTEM_SECTOR)
    and as the BIOS data area and the interrupt table hold it then; None
    until it has. A disk's sector 0 is named by the image file of pc's disks
    that begins with it."""
    low = pc.memory(0, REPORT + REPORT_BYTES)
    record = low[REPORT:]
    if record[:4] != REPORT_MARK:
        return None
    names = {}
    for path in pc.disks:
        with open(path, "rb") as f:
            names.setdefault(f.read(512), os.path.basename(path))

    def sector(flags, ah, at):
        if flags & 1:
            return f"none: CF set, AH={ah:02X}h"
        data = record[at - REPORT:at - REPORT + 512]
        return names.get(data, f"a sector of no disk here, {data[:8].hex()}...")
    emulation = record[12], record[13], record[17]
    return {
        "DL at entry": f"{record[4]:02X}h",
        "disks (int 13h AH=08h, DL=80h)": "CF set" if record[5] & 1 else record[6],
        "DL after int 13h AH=02h of 80h": f"{record[8]:02X}h",
        "80h's sector 0": sector(record[7], record[9], 0x600),
        "81h's sector 0": sector(record[10], record[11], 0x800),
        "drive 00h's emulation (int 13h AX=4B01h)":
            f"none: CF set, AH={emulation[1]:02X}h" if emulation[0] & 1
            else f"media type {emulation[2]:02X}h",
        "base memory (40:13h), KiB": struct.unpack_from("<H", low, 0x413)[0],
        **{f"int {n:X}h": vector(low, n) for n in (0x13, 0x15, 0x1A, 0x18)},
    }


def waited_report(pc):
    return harness.wait_for(lambda: report(pc), "the test system's report", SCREEN_SECONDS,
                            seen=pc.seen, running=pc.running)


def handlers_kib(plain, seen):
    """A handler of int 13h resident in a KiB taken off the top of the base
    memory, as 40:13h counts it: int 13h points into that KiB."""
    top = plain["base memory (40:13h), KiB"] - 1
    segment, offset = (int(part, 16) for part in seen["int 13h"].split(":"))
    inside = top * 1024 <= segment * 16 + offset < (top + 1) * 1024
    return {"base memory (40:13h), KiB": top,
            "int 13h": seen["int 13h"] if inside
            else f"a vector into the KiB at {top * 64:04X}:0000, {top} KiB up"}


def stick_plugged_in(plain, seen):
    """The stick stays a hard disk, behind the system's: one disk more, and
    it is 81h."""
    count = plain["disks (int 13h AH=08h, DL=80h)"]
    return {"disks (int 13h AH=08h, DL=80h)": count + 1 if isinstance(count, int) else count,
            "81h's sector 0": "usb.img"}


# The differences from a plain boot's report that a variant may name: each
# gives the values it expects instead, from the plain report and the one seen.
ALLOWED = {"the handler's KiB": handlers_kib, "the stick plugged in": stick_plugged_in}
PLAIN_REPORTS, PLAIN_LOCK = {}, threading.Lock()


def plain_report(devices):
    """The report of a plain boot of the BIOS PC with devices(pc), the
    test's system on its first disk, booted once for each set-up."""
    with PLAIN_LOCK:
        future = PLAIN_REPORTS.get(devices)
        if future is None:
            future = PLAIN_REPORTS[devices] = concurrent.futures.Future()
            owner = True
        else:
            owner = False
    if owner:
        pc = None
        try:
            pc = Pc(f"a plain boot of {devices.__name__}",
                    variant=Variant(devices.__name__, [], devices, system=True))
            future.set_result(waited_report(pc))
        except Exception as raised:
            future.set_exception(AssertionError(f"the plain boot for the report: {raised}"))
        finally:
            if pc is not None:
                pc.close()
    return future.result()


def report_differs(pc):
    """What in the test's system's report differs from a plain boot's of
    the variant's plain devices, but for its allowed differences; None if
    nothing."""
    return reports_differ(waited_report(pc), plain_report(pc.variant.plain), pc.variant.allowed)


def reports_differ(seen, plain, allowed):
    """What in the report seen differs from the plain one, but for the
    differences allowed, by their names in ALLOWED; None if nothing."""
    expected = dict(plain)
    for name in allowed:
        expected.update(ALLOWED[name](plain, seen))
    wrong = [f"  {field}: {seen[field]}, not {want}" for field, want in expected.items()
             if seen[field] != want]
    if not wrong:
        return None
    return ("the test's system was given otherwise than by a plain boot of its disk"
            f" (differences allowed: {', '.join(allowed) or 'none'}):\n" + "\n".join(wrong)
            + "\nthe whole report, and the plain boot's:\n"
            + "\n".join(f"  {field}: {seen[field]} | {plain[field]}" for field in plain))


WAYS = tuple(os.environ.get("PC_WAYS", "bios-disk bios-floppy uefi uefi-arm64 uefi-ia32")
             .split())


def run_session(session, way, native):
    """Types the session at a PC booted way, against the native program's
    screens that the future native gives. Returns (error or None, the
    seconds to the prompt, the seconds of the whole session, the pictures
    taken of the screen); the seconds None if not reached. Whatever goes
    wrong, from qemu's start on, is the session's error, with the screen
    last seen."""
    pc, times = None, {}
    try:
        pc = Pc(way)
        error = typed_at(pc, session, native, times) or pc.written()
    except Exception as raised:
        error = str(raised) if isinstance(raised, AssertionError) else \
            f"{type(raised).__name__}: {raised}"
        # The waits show the screen themselves.
        if pc is not None and "; last seen:\n" not in error:
            error += "; screen last seen:\n" + harness.show(pc.seen())
    finally:
        if pc is not None:
            pc.close()
    return (error, times.get("prompt"), times.get("session"), pc.pictures if pc else 0,
            times.get("qemu prompt"))


def typed_at(pc, session, native, times):
    """The session typed at pc, its screens compared: what differs, or None."""
    pc.wait_rows(lambda r: r[1] == P, "first prompt")
    times["prompt"] = time.monotonic() - pc.started
    if pc.way == "uefi-arm64":
        times["qemu prompt"] = pc.arm_clock()
        if times["qemu prompt"] > ARM_PROMPT_SECONDS:
            return (f"the prompt after {times['qemu prompt']:.1f} s of qemu's time, more than"
                    f" {ARM_PROMPT_SECONDS}; screen:\n" + harness.show(pc.seen()))
    error = pc.variant and pc.variant.check(pc)
    if error:
        return f"{error}; screen:\n" + harness.show(pc.seen())
    try:
        screens = native.result()
    except Exception as raised:
        return f"the native program, in tmux: {raised}"
    lines = lines_typed(session.pc) if session.each_line else [session.pc]
    if session.steps:
        lines = [table_keys(s.case.keys) for s in session.steps]
    # Each line waits for its answer, so the PC is never typed more than a
    # line ahead of the program, and a line fits the firmware's buffer.
    for number, (keys, screen) in enumerate(zip(lines, screens[:-1]), 1):
        if session.steps:
            error = table_step(pc, session.steps[number - 1], screen)
            if error:
                return error
            continue
        pc.type(keys)
        try:
            pc.wait_rows(lambda r: r == screen.rows, f"the screen after line {number}",
                         SCREEN_SECONDS)
        except AssertionError:
            typed = "".join(k for k in keys if not isinstance(k, Key))
            return differs(f"the screen after line {number} ({typed!r})", pc.seen(), screen) \
                + also_firmware_screen(pc, screen)
    if session.steps:
        error = table_prelude(pc, session.steps[-1])
        if error:
            return error
    pc.type(lines[-1])
    expected = screens[-1]
    if session.ends:
        # The rows up to the farewell: the firmware writes its own
        # below, as it boots the next device.
        last = expected.rows.index(FAREWELL) + 1
        try:
            pc.wait_rows(lambda r: r[:last] == expected.rows[:last], "the farewell",
                         SCREEN_SECONDS)
        except AssertionError:
            pass
        # Held still while its screen is read: the next boot device
        # would end qemu soon.
        rows = pc.screen() if pc.pause() else None
        rows = rows and rows[:last]
        if rows is not None and rows != expected.rows[:last]:
            return differs("the screen up to the farewell", rows, expected, last) \
                + also_firmware_screen(pc, expected, last)
        error = pc.term and rows and firmware_screen(pc, expected, last)
        if error:
            return error
        pc.resume()
        if pc.variant and pc.variant.system:
            try:
                pc.wait_rows(lambda r: SYSTEM_SHOWS in r, f"line {SYSTEM_SHOWS!r}",
                             SCREEN_SECONDS)
            except AssertionError as failed:
                return f"EXIT did not start the test's system as the first disk: {failed}"
            if pc.variant.plain:
                error = report_differs(pc)
                if error:
                    return error
        else:
            status = pc.ended()
            if status != (pc.machine.status if pc.machine else HANDED_OVER * 2 + 1):
                said = (f"qemu ended with status {status}" if status is not None else
                        f"qemu still running after {HANDOVER_SECONDS} s")
                if status == DECOY * 2 + 1:
                    said += ", the decoy's: a disabled option started"
                return (f"no hand-over to the next boot device ({said}); screen:\n"
                        + harness.show(rows or "(qemu gone)"))
            failed = pc.term and said_a_boot_failed(pc)
            if failed:
                return f"the firmware said a boot failed: {failed}"
            error = pc.term and not (pc.machine and pc.machine.silent) and handed_over_report(
                pc, pc.variant and pc.variant.boots)
            if error:
                return f"the hand-over: {error}"
    else:
        error = screen_differs(pc, expected) or (pc.term and firmware_screen(pc, expected))
        if error:
            return error
        odd = pc.colours()
        if odd:
            return (f"colours other than those the screen was found in, {pc.found_colours:02X}h:"
                    f" {odd}; screen:\n"
                    + harness.show(pc.seen()))
    # A machine without a PC speaker is never sounded.
    expected_bells = 0 if pc.machine and pc.machine.silent else session.bells
    bells = pc.bells(expected_bells)
    if bells != expected_bells:
        return f"{bells} bells, not {expected_bells}; screen:\n" + harness.show(pc.seen())
    if not pc.term and any(n != TONE_TICKS for n in pc.tone_ticks):
        return (f"bell tones of {pc.tone_ticks} ticks of the BIOS clock, not {TONE_TICKS} each;"
                " screen:\n" + harness.show(pc.seen()))
    times["session"] = time.monotonic() - pc.started
    return None


def table_prelude(pc, step):
    """Types what goes before a case of the line editor's table (CLS, the
    template line) and waits for its prompt: what differs, or None."""
    pc.type(table_keys(step.prelude))
    try:
        pc.wait_rows(lambda r: r[:step.start] == step.rows[:step.start] and r[step.start] == P,
                     "the prompt", SCREEN_SECONDS)
    except AssertionError:
        return (f"case {step.case.name!r}: the screen before its keys (CLS and the template"
                f" line), rows 1 to {step.start}, then the prompt:\n" + harness.show(pc.seen()))
    return None


def table_step(pc, step, screen):
    """One case of the line editor's table typed at pc, its screen and
    cursor compared: what differs, or None."""
    error = table_prelude(pc, step)
    if error:
        return error
    pc.type(table_keys(step.case.keys))
    return screen_differs(pc, screen, f"case {step.case.name!r}: ")


def screen_differs(pc, expected, case=""):
    """Waits for pc's screen to be expected's, the BIOS's cursor where the
    native one stands (on the last cell while it waits at a row's end):
    what differs, after the case's name, or None."""
    x, y = expected.cursor
    cursor = (min(x, pc.columns - 1), y)
    try:
        pc.wait_rows(lambda r: r == expected.rows and (pc.term or pc.cursor() == cursor),
                     "the expected screen", SCREEN_SECONDS)
    except AssertionError:
        seen = pc.seen()
        if seen == expected.rows:
            return (f"{case}the cursor at {pc.cursor()} (column, row), not at {cursor}; screen:\n"
                    + harness.show(seen))
        return differs(f"{case}the screen after {SCREEN_SECONDS} s", seen, expected) \
            + also_firmware_screen(pc, expected)
    return None


def firmware_screen(pc, expected, compared=ROWS, required=True, seconds=SCREEN_SECONDS,
                    serial=True):
    """None once the firmware's own screen lights just the cells that the
    first compared rows of the expected screen fill, the cursor's cell
    aside; else what differs, both ways, with the serial console's rows.
    The picture is taken until it does, as the screen may still be drawing.
    Without required, qemu gone before any picture is none to see."""
    want = filled_cells(expected.rows)
    cursor = expected.cursor
    if cursor:
        x, y = min(cursor[0], COLUMNS - 1), cursor[1]
        want[y] = want[y][:x] + "_" + want[y][x + 1:]
    seen = []

    def fits(picture):
        lit, outside, _ = picture
        if cursor:
            lit[y] = lit[y][:x] + "_" + lit[y][x + 1:]
        return not outside and lit[:compared] == want[:compared]

    def look():
        picture = pc.cells()
        if picture is None:
            return True
        seen[:] = [picture]
        if fits(picture):
            return True
        # A PC held still draws nothing more.
        pc.resume()
        return False
    try:
        harness.wait_for(look, "the expected cells", seconds, running=pc.running,
                         every=PICTURE_POLL)
    except AssertionError:
        pass
    if not seen:
        return "no picture of the firmware's screen: qemu gone" if required else None
    if fits(seen[0]):
        return None
    lit, outside, (width, height) = seen[0]
    left, top, across, down = text_area(width, height)
    differ = {n for n in range(compared) if lit[n] != want[n]}

    def show(cells):
        return "\n".join(f"{'>' if n in differ else ' '}{n + 1:3}|{row}"
                         for n, row in enumerate(cells))
    return (f"the firmware's own screen, a screendump of {width}x{height} read as {COLUMNS}x"
            f"{ROWS} cells of {across}x{down} from ({left},{top}), each lit if a pixel is not"
            f" the background of {pc.found_colours:02X}h"
            f" ({vga_picture.PALETTE[pc.found_colours >> 4 & 7].hex()}), differs from"
            " the rows expected"
            + (f" in {expected.where(differ)}" if differ else "")
            + ("; and pixels outside those cells are lit" if outside else "")
            + (f" (rows past {compared} not compared: the firmware's own)"
               if compared < ROWS else "")
            + f"\ncells lit on the screen ('_' the cursor's, not compared):\n{show(lit)}"
            + f"\ncells the rows expected fill:\n{show(want)}"
            + (f"\nthe serial console's rows:\n{harness.show(pc.seen())}" if serial else ""))


def also_firmware_screen(pc, expected, compared=ROWS):
    """For a UEFI screen that differs already: whether the firmware's own
    screen does too, from one picture, as the rows have had their wait."""
    if not pc.term:
        return ""
    error = firmware_screen(pc, expected, compared, False, 0, False)
    return f"\nand {error}" if error else "\n(the firmware's own screen lights the cells expected)"


def differs(what, seen, expected, compared=None):
    """What differs from the first compared rows expected: the first row
    that does, where that row comes from, and the whole screen seen."""
    if not isinstance(seen, list):
        return f"{what}: {seen}"
    want = expected.rows[:compared]
    row = next((n for n, (got, text) in enumerate(zip(seen, want)) if got != text),
               min(len(seen), len(want)))
    source = f", first in {expected.where([row])}" if row < len(want) else ""
    return (f"{what} differs from the rows expected{source}.\n"
            f"{harness.first_difference(seen, want)}\nscreen:\n{harness.show(seen)}")


class Sessions(unittest.TestCase):
    def test_each_session_leaves_the_native_screen_booted_each_way(self):
        workers = max(1, min(4, (os.cpu_count() or 2) - 1))
        # Each session at each way, and the BIOS's other set-ups, with
        # bios-disk, at theirs.
        pairs = [(s, way) for s in SESSIONS for way in WAYS if way in (s.ways or WAYS)] + [
            (s, v.name) for v in VARIANTS if ("uefi" if v.uefi else "bios-disk") in WAYS
            for s in SESSIONS if s.name in v.sessions]
        # The long sessions first, so that they do not run on alone at the
        # end; each native program in tmux, at each size, while its PCs boot.
        runs, natives_of = {}, {}
        with concurrent.futures.ThreadPoolExecutor(2) as natives, \
                concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for s, way in sorted(pairs, key=lambda pair: not pair[0].each_line):
                variant = BY_VARIANT.get(way)
                size = (variant.columns, variant.rows) if variant else (COLUMNS, ROWS)
                if (s.name, size) not in natives_of:
                    natives_of[s.name, size] = natives.submit(native_screens, s, *size)
                runs[s.name, way] = pool.submit(run_session, s, way, natives_of[s.name, size])
        figures = []
        for s, way in pairs:
            with self.subTest(session=s.name, way=way):
                error, prompt, seconds, pictures, qemu_prompt = runs[s.name, way].result()
                figures.append(f"{s.name:30} {way:12} prompt "
                               + (f"{prompt:5.2f} s" if prompt else "  -    ")
                               + "  session " + (f"{seconds:5.2f} s" if seconds else "  -")
                               + (f"  screendumps {pictures}" if way.startswith("uefi") else "")
                               + (f"  prompt in qemu's time {qemu_prompt:5.2f} s"
                                  if qemu_prompt else ""))
                if error:
                    self.fail(f"{s.name}, booted {way}: {error}")
        print("\n" + "\n".join(figures))


if __name__ == "__main__":
    NATIVE, USB, FLOPPY = map(os.path.abspath, harness.command_line(
        "NATIVE-PRANKSHELL USB.img FLOPPY.img", 3))
    SESSIONS[-1:-1] = table_sessions()
    unittest.main(verbosity=2)
