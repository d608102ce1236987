"""Writes every_text.in and every_text.out: one session that draws every
text of the reply table, and what the program writes for it through a pipe.
The tests compare the program with these files, and the unit test the
table with them; so when the table changes on purpose (a new row, a new
wording), remake both from the built program and commit them:

    python3 tests/data/make_every_text.py build/test/prankshell

The lines: every row's keys, fixed and silent rows once each, lines that
miss a key by a little (fallbacks), and enough five-way lines that each
five-way row draws each of its five texts. The generator is never seeded,
so its draws are known beforehand: each draw goes to a row that still
lacks that text. The rows are read from src/shell/reply_table.h.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = os.path.join(HERE, "..", "..", "src", "shell", "reply_table.h")
P = b"C:\\>"
# Near misses, each answered with the fallback; they draw nothing.
FALLBACKS = ["xyz", "MEM /C", "c:", "A: ", "fuck  you", "DOSSHELL /", " " * 7, "dir a:"]


def rows():
    """(keys, kind) of each row of the table, in order."""
    with open(HEADER) as f:
        source = f.read()
    arrays = {name: re.findall(r'"([^"]*)"', body) for name, body in
              re.findall(r"std::string_view (\w+)\[\] = \{(.*?)\};", source, re.S)}
    table = re.search(r"reply_table\[\] = \{(.*?)\n\};", source, re.S).group(1)
    found = []
    for key, kind in re.findall(r'^\s*\{("[^"]*"|\w+),\s*ReplyKind::(\w+)', table, re.M):
        found.append(([key[1:-1]] if key.startswith('"') else arrays[key], kind))
    return found


def draws():
    """The picker's draws from 0 to 4, one after another, as in every run."""
    state = 1
    while True:
        state = (state * 22695477 + 1) % (1 << 32)
        yield ((state >> 16) & 0x7FFF) * 5 // 32768


def session(table):
    five = [r for r, (_, kind) in enumerate(table) if kind == "FiveWay"]
    lacking = {r: set(range(5)) for r in five}
    used = {r: 0 for r in five}
    drawing = []
    for draw in draws():
        if not any(lacking.values()):
            break
        # The row that lacks this text and lacks most; if none lacks it,
        # the draw is spent on the row that lacks most.
        wanting = [r for r in five if draw in lacking[r]] or five
        row = max(wanting, key=lambda r: (len(lacking[r]), -r))
        lacking[row].discard(draw)
        keys = table[row][0]
        drawing.append(keys[used[row] % len(keys)].lower())
        used[row] += 1
    others = []
    for keys, kind in table:
        if kind != "FiveWay":
            others += [k.lower() for k in keys]
    others = [""] + others + FALLBACKS
    # The lines that draw nothing, spread among those that draw.
    lines, step = [], -(-len(drawing) // len(others))
    for i, line in enumerate(drawing):
        if i % step == 0 and others:
            lines.append(others.pop(0))
        lines.append(line)
    return lines + others + ["exit"]


def main():
    program = os.path.abspath(sys.argv[1])
    table = rows()
    lines = session(table)
    typed = b"".join(line.encode() + b"\n" for line in lines)
    out = subprocess.run([program], input=typed, stdout=subprocess.PIPE, check=True,
                         timeout=60).stdout
    answers = out.split(P)[1:-1]
    assert len(answers) == len(lines) - 1, "one answer a line, but for exit"
    for keys, kind in table:
        said = {a for line, a in zip(lines, answers) if line.upper() in keys}
        want = 5 if kind == "FiveWay" else 1
        assert len(said) == want and (kind != "Silent" or said == {b""}), (keys, said)
    for name, data in (("every_text.in", typed), ("every_text.out", out)):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    print(f"{len(lines)} lines, {sum(k == 'FiveWay' for _, k in table)} five-way rows")


if __name__ == "__main__":
    main()
