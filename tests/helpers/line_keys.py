"""The line editor's table, tests/data/line_editor_keys.txt, for the page's
and the bare PC's tests: its cases, their keys by name, and the screens the
program leaves after them, each case's rows with the program's answers, as
a pipe gives them, between its lines.

A platform types a case's keys with its own events: a key is either text
(str) or a name (Key), which each test maps to its own; it fails on a name
it has no event for, so that a case is never skipped unsaid."""
import os
import re
import subprocess

TABLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data",
                     "line_editor_keys.txt")
P = "C:\\>"
COLUMNS, ROWS = 80, 25
# The shell's reader takes a line in pieces of 79 characters, each
# answered after a prompt of its own.
PIECE = 79
PLATFORMS = ("unit", "page", "pc")

# The named keys, and the byte each types (None: none).
BYTES = {"Enter": 13, "Esc": 27, "Tab": 9, "Backspace": 8, "Left": None, "Right": None,
         "Ins": None, "Del": None, "Home": None, "Up": None, "Down": None,
         "Ctrl-Break": None, "Ctrl-_": 0x1F,
         **{f"F{n}": None for n in range(1, 8)},
         **{f"Ctrl-{chr(64 + n)}": n for n in range(1, 27)}}


class Key(str):
    """A key by name, rather than text to type."""


class Case:
    def __init__(self, name, line):
        self.name, self.line = name, line
        self.keys, self.rows, self.lines, self.cursor = [], [], [], None
        self.bells, self.before, self.ends = 0, parse_keys("dir /w", line), False
        self.limit, self.block, self.columns, self.on = 127, 4096, 80, PLATFORMS

    def finished(self):
        """Whether the keys end with a line handed over."""
        return self.rows[-1] == P and self.cursor == (len(self.rows) - 1, len(P))

    def segments(self):
        """The rows as each line's: one list of rows for each line handed
        over, starting at its prompt, then those of the line left being
        typed (the prompt alone after a last Enter)."""
        starts = [n for n, row in enumerate(self.rows) if row.startswith(P)]
        return [self.rows[a:b] for a, b in zip(starts, starts[1:] + [len(self.rows)])]


def parse_keys(text, line):
    """Text between bars as keys: characters, and Keys by name."""
    keys, at = [], 0
    for m in re.finditer(r"<([^<>]*)>", text):
        keys += list(text[at:m.start()])
        at = m.end()
        inside = m.group(1)
        count = re.fullmatch(r"(\d+) (.+)", inside)
        times, inside = (int(count.group(1)), count.group(2)) if count else (1, inside)
        if inside in BYTES:
            keys += [Key(inside)] * times
        elif inside == "lt":
            keys += ["<"] * times
        elif re.fullmatch(r"x[0-9A-Fa-f]{2}", inside):
            keys += [chr(int(inside[1:], 16))] * times
        elif re.fullmatch(r"x[0-9A-Fa-f]{3,4}", inside):
            keys += [Key(inside)] * times
        elif count:
            keys += list(inside) * times
        else:
            raise ValueError(f"{TABLE}:{line}: no key <{m.group(1)}>")
    return keys + list(text[at:])


def as_text(keys, line):
    """Keys as the bytes they type, as text (one character a byte)."""
    out = ""
    for key in keys:
        byte = key if not isinstance(key, Key) else \
            chr(BYTES[key]) if BYTES.get(key) is not None else None
        if byte is None:
            raise ValueError(f"{TABLE}:{line}: <{key}> types no byte")
        out += byte
    return out


def cases(platform=None):
    """The table's cases, in order; those platform types, if given."""
    with open(TABLE, encoding="latin-1") as f:
        numbered = list(enumerate(f.read().split("\n"), 1))
    found, case, field = [], None, None
    for number, text in numbered:
        if not text.strip() or text.startswith("#"):
            continue
        word, _, value = text.partition(" ")
        value = value.strip()
        if word == "":
            word = field
        field = word
        bars = re.fullmatch(r"\|(.*)\|", value)
        if word == "case":
            case = Case(value, number)
            found.append(case)
            continue
        if case is None:
            raise ValueError(f"{TABLE}:{number}: {word} before any case")
        if word in ("keys", "before", "rows", "lines") and not bars:
            raise ValueError(f"{TABLE}:{number}: {word}'s text goes between bars")
        if word == "keys":
            case.keys = parse_keys(bars.group(1), number)
        elif word == "before":
            case.before = parse_keys(bars.group(1), number)
        elif word == "rows":
            case.rows.append(as_text(parse_keys(bars.group(1), number), number))
        elif word == "lines":
            case.lines.append(as_text(parse_keys(bars.group(1), number), number))
        elif word == "cursor":
            case.cursor = tuple(int(n) for n in value.split())
        elif word in ("bells", "limit", "block", "columns"):
            setattr(case, word, int(value))
        elif word == "ends":
            case.ends = True
        elif word == "on":
            case.on = tuple(value.split())
        else:
            raise ValueError(f"{TABLE}:{number}: no field {word!r}")
    for case in found:
        if len(case.segments()) != len(case.lines) + 1 or not case.rows[0].startswith(P):
            raise ValueError(f"{TABLE}:{case.line}: {case.name!r}: {len(case.lines)} lines handed"
                             " over, but not one prompt more at a row's start")
    return [c for c in found if platform is None or platform in c.on]


def sessions(platform):
    """platform's cases as the runs of the program that type them: all that
    do not end it in the first, with the first that does last, and each
    other that does in one of its own."""
    table = cases(platform)
    ending = [c for c in table if c.ends]
    return [[c for c in table if not c.ends] + ending[:1]] + [[c] for c in ending[1:]]


class Step:
    """A case as a platform types it: its keys, after those that clear the
    screen and make its template; the screen it leaves (ROWS rows) and the
    cursor (row, column; column 80 while it waits at the row's end), or,
    once the program has ended, the rows up to the farewell and no cursor."""

    def __init__(self, case, prelude, rows, cursor, start):
        self.case, self.prelude, self.rows, self.cursor = case, prelude, rows, cursor
        self.keys = prelude + case.keys
        # The row of the case's first prompt: the prelude leaves the rows
        # above it and the prompt there, the cursor after it.
        self.start = start


def session(table, native):
    """The cases of table typed one after another in one run of the
    program, each after CLS and its template line (and Ctrl-C first, if
    the case before left a line unfinished): the steps, and the bells the
    whole run rings (the banner's, the answers', the table's). Only the
    last case may end the program. native: the program, whose answers
    through a pipe, to the same lines, stand between each case's lines."""
    plan, typed, dropping = [], [], False
    for n, case in enumerate(table):
        if case.ends and n != len(table) - 1:
            raise ValueError(f"{case.name!r} ends the program, but is not the last case")
        keys = ([Key("Ctrl-C")] if dropping else []) + list("cls") + [Key("Enter")] \
            + case.before + [Key("Enter")]
        plan.append((case, keys, len(typed) + dropping))
        typed += ([""] if dropping else []) + ["cls", typed_line(case.before)] + case.lines
        dropping = not case.finished()
    out = subprocess.run([native], input="".join(line + "\n" for line in typed).encode("latin-1"),
                         capture_output=True, timeout=60).stdout.decode("latin-1")
    answers = out.replace("\r\n", "\n").split(P)
    # Where each line's answers start: a long line's pieces have one each.
    first_answer = [1]
    for line in typed:
        first_answer.append(first_answer[-1] + 1 + len(line) // PIECE)
    steps = []
    for case, keys, cls in plan:
        steps.append(Step(case, keys, *screen_of(case, typed[cls + 1], answers,
                                                 first_answer[cls])))
    bells = out.count("\a") + sum(case.bells for case in table)
    return steps, bells


def typed_line(keys):
    """The line that keys type, Backspace taken back."""
    line = ""
    for key in keys:
        if key == "Backspace":
            line = line[:-1]
        elif not isinstance(key, Key):
            line += key
    return line


def screen_of(case, before, answers, at):
    """The rows and the cursor after CLS, the line before and the case's
    lines; answers: the pipe's output cut at each prompt, CLS's at at."""
    text, ended = answers[at], False
    at += 1
    segments = case.segments()
    echoes = [[P + before]] + segments[:-1]
    first = None
    for line, echo in zip([before] + case.lines, echoes):
        if echo is segments[0]:
            first = len(text)
        text += "\n".join(echo) + "\n"
        if at >= len(answers) - 1:
            # The program ended after this line: what it wrote last.
            text += answers[-1]
            ended = True
            break
        text += answers[at]
        at += 1
        for _ in range(len(line) // PIECE):
            text += P + answers[at]
            at += 1
    if first is None:
        first = len(text)
    if case.ends and not ended:
        # Its Ctrl-Z came after the line's start: the line is answered,
        # then the prompt, and the farewell after it.
        text += "\n".join(segments[-1]) + answers[-1]
        ended = True
    marks = [first, len(text)]
    if not ended:
        text += "\n".join(segments[-1])
    rows, (start, last) = render(text, marks)
    if ended:
        return rows, None, start
    row, column = case.cursor
    return rows, (last + row - (len(case.rows) - len(segments[-1])), column), start


def render(text, marks):
    """The ROWS rows that text leaves on the PC's text screen, which wraps
    at COLUMNS, keeps the cursor waiting after a row's last cell and
    scrolls at the bottom; bells ring and draw nothing. With the rows that
    the characters at marks went to (or would go to)."""
    rows, pending, at = [[]], False, {}
    for n, ch in enumerate(text + "\0"):
        if ch == "\a":
            continue
        if ch == "\n" or pending:
            rows.append([])
            pending = False
            if ch == "\n":
                continue
        at.setdefault(n, len(rows) - 1)
        if ch == "\0":
            break
        rows[-1].append(ch)
        pending = len(rows[-1]) == COLUMNS
    top = max(0, len(rows) - ROWS)
    shown = ["".join(row).rstrip() for row in rows[top:]]
    # A mark on a line end or a bell: the row of the next character drawn.
    found = [next(at[m] for m in range(mark, len(text) + 1) if m in at) - top for mark in marks]
    return shown + [""] * (ROWS - len(shown)), found
