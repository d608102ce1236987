"""Writes every_text.in and every_text.out: one session that draws every
text of the reply table, and what the program writes for it through a pipe.
The tests compare the program with these files, and the unit test the
table with them; so when the table changes on purpose (a new row, a new
wording), remake both from the built program and commit them:

    python3 tests/data/make_every_text.py build/test/prankshell

The lines: every row's keys, fixed and silent rows once each, lines that
miss a key by a little (fallbacks), and enough lines of the rows that draw
that each draws each of its texts. Only the rows' keys are read from
src/shell/reply_table.h, as the program cannot list them; the rest is the
program's own answers. Each key typed over and over in a fresh run shows
whether its row draws and how many texts it has; as the generator is never
seeded, that run also shows every run's draws: the same draw where the same
text comes, a new one where a new text comes. Each draw then goes to a row
that still lacks the text it gives.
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
    """The keys of each row of the table, in order."""
    with open(HEADER) as f:
        source = f.read()
    arrays = {name: re.findall(r'"([^"]*)"', body) for name, body in
              re.findall(r"std::string_view (\w+)\[\] = \{(.*?)\};", source, re.S)}
    table = re.search(r"reply_table\[\] = \{(.*?)\n\};", source, re.S).group(1)
    return [[key[1:-1]] if key.startswith('"') else arrays[key]
            for key in re.findall(r'^\s*\{("[^"]*"|\w+),', table, re.M)]


def run(program, lines):
    """The bytes typed for the lines, and what a fresh run writes for them
    through a pipe, with an answer for each line but one that ends it."""
    typed = b"".join(line.encode() + b"\n" for line in lines)
    out = subprocess.run([program], input=typed, stdout=subprocess.PIPE, check=True,
                         timeout=60).stdout
    return typed, out


def answers(out):
    return out.split(P)[1:-1]


def draws(said):
    """The draws behind a row's answers to its key typed over and over,
    each text numbered in the order it first came."""
    numbers = {}
    return [numbers.setdefault(answer, len(numbers)) for answer in said]


def session(table, sequence):
    """The lines, from each row's keys and whether it draws, and every
    run's draws; None if there are too few draws for every text."""
    texts = len(set(sequence))
    drawing = [r for r, (_, drawn) in enumerate(table) if drawn]
    lacking = {r: set(range(texts)) for r in drawing}
    used = {r: 0 for r in drawing}
    lines = []
    for draw in sequence:
        if not any(lacking.values()):
            break
        # The row that lacks this text and lacks most; if none lacks it,
        # the draw is spent on the row that lacks most.
        wanting = [r for r in drawing if draw in lacking[r]] or drawing
        row = max(wanting, key=lambda r: (len(lacking[r]), -r))
        lacking[row].discard(draw)
        keys = table[row][0]
        lines.append(keys[used[row] % len(keys)].lower())
        used[row] += 1
    if any(lacking.values()):
        return None
    others = [""] + [k.lower() for keys, drawn in table if not drawn for k in keys] + FALLBACKS
    # The lines that draw nothing, spread among those that draw.
    mixed, step = [], -(-len(lines) // len(others))
    for i, line in enumerate(lines):
        if i % step == 0 and others:
            mixed.append(others.pop(0))
        mixed.append(line)
    return mixed + others + ["exit"]


def main():
    program = os.path.abspath(sys.argv[1])
    count = 128
    while True:
        # Each row's keys, each typed count times in a run of its own: a
        # row that draws answers with more than one text, and every key of
        # every such row with the same draws.
        table = []  # each row's keys, and its draws if it draws
        for keys in rows():
            seen = [draws(answers(run(program, [key] * count)[1])) for key in keys]
            assert all(s == seen[0] for s in seen), f"the keys {keys} answer unlike each other"
            table.append((keys, seen[0] if max(seen[0]) > 0 else None))
        sequences = {tuple(s) for _, s in table if s}
        assert len(sequences) == 1, "the rows that draw do not share one sequence of draws"
        lines = session(table, sequences.pop())
        if lines:
            break
        count *= 2
    typed, out = run(program, lines)
    said = answers(out)
    assert len(said) == len(lines) - 1, "one answer a line, but for exit"
    for keys, drawn in table:
        got = {a for line, a in zip(lines, said) if line.upper() in keys}
        assert len(got) == (len(set(drawn)) if drawn else 1), (keys, got)
    for name, data in (("every_text.in", typed), ("every_text.out", out)):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    print(f"{len(lines)} lines, {sum(bool(s) for _, s in table)} rows that draw")


if __name__ == "__main__":
    main()
