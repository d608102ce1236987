"""Writes every_text.in and every_text.out: one session that draws every
text of the reply table, and what the program writes for it through a pipe.
The tests compare the program with these files, and the unit test the
table with them; so when the table changes on purpose (a new row, a new
wording), remake both from the built program and commit them:

    python3 tests/data/make_every_text.py build/test/prankshell

The lines: every row's keys, fixed and silent rows once each, lines that
miss a key by a little (fallbacks), and enough lines of the rows that draw
that each draws each of its texts. The rows, their keys and their texts
come from src/shell/reply_table.h as the compiler reads it (a small program
built with $CXX, else c++, lists them), so that no row is left out however
it is written; the rest is the program's own answers. Each key typed over
and over in a fresh run shows whether its row draws and how many texts it
has; as the generator is never seeded, that run also shows every run's
draws: the same draw where the same text comes, a new one where a new text
comes. Each draw then goes to a row that still lacks the text it gives. A
program that answers a key with none of its row's texts was built from
another table, and is refused, so that the session is never made from it.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = os.path.normpath(os.path.join(HERE, "..", "..", "src", "shell", "reply_table.h"))
P = b"C:\\>"
# Near misses, each answered with the fallback; they draw nothing.
FALLBACKS = ["xyz", "MEM /C", "c:", "A: ", "fuck  you", "DOSSHELL /", " " * 7, "dir a:"]


# Lists the table as compiled: a line per row, its number of keys and of
# texts, then a line per string, in hex, as a string may hold any byte.
LISTER = r"""#include <cstdio>
#include "reply_table.h"
static void put(std::string_view s)
{
    for (char c : s)
        std::printf("%02x", static_cast<unsigned char>(c));
    std::printf("\n");
}
int main()
{
    for (const prank::ReplyEntry& row : prank::reply_table) {
        std::printf("%zu %zu\n", row.keys.size(), row.texts.size());
        for (std::string_view key : row.keys)
            put(key);
        for (std::string_view text : row.texts)
            put(text);
    }
}
"""


def fail(message):
    sys.exit(f"{os.path.basename(__file__)}: {message}")


def rows():
    """Each row of the table, in order: its keys and its texts, as the
    compiler reads the header."""
    compiler = os.environ.get("CXX") or "c++"
    with tempfile.TemporaryDirectory() as work:
        source, lister = os.path.join(work, "list.cpp"), os.path.join(work, "list")
        with open(source, "w") as f:
            f.write(LISTER)
        try:
            built = subprocess.run([compiler, "-std=c++17", "-I", os.path.dirname(HEADER),
                                    source, "-o", lister],
                                   capture_output=True, text=True, timeout=120)
        except FileNotFoundError:
            fail(f"no C++ compiler {compiler!r} to list the rows of {HEADER} with; set CXX")
        if built.returncode:
            fail(f"{compiler} could not build the table's lister from {HEADER}:\n{built.stderr}")
        lines = iter(subprocess.run([lister], stdout=subprocess.PIPE, check=True, text=True,
                                    timeout=60).stdout.splitlines())
    table = []
    for counts in lines:
        keys, texts = (int(n) for n in counts.split())
        table.append(([bytes.fromhex(next(lines)).decode("latin-1") for _ in range(keys)],
                      [bytes.fromhex(next(lines)).decode("latin-1") for _ in range(texts)]))
    return table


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
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} PROGRAM")
    program = os.path.abspath(sys.argv[1])
    if not os.path.isfile(program):
        fail(f"no program at {sys.argv[1]}: build it first (cmake --build --preset test)")
    listed = rows()
    count = 128
    while True:
        # Each row's keys, each typed count times in a run of its own: a
        # row that draws answers with more than one text, and every key of
        # every such row with the same draws.
        table = []  # each row's keys, and its draws if it draws
        for number, (keys, texts) in enumerate(listed, 1):
            said = [answers(run(program, [key] * count)[1]) for key in keys]
            allowed = {t + "\n\n" for t in texts} or {""}
            for key, answered in zip(keys, said):
                for answer in (a.decode("latin-1") for a in answered):
                    if answer not in allowed:
                        fail(f"{program} answers {key!r}, row {number} of the table, with "
                             f"{answer!r}, none of the row's texts in {HEADER}: "
                             "build the program from this table first (cmake --build "
                             "--preset test), then run this again")
            seen = [draws(s) for s in said]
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
