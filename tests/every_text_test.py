"""tests/data/make_every_text.py, the generator of the session that draws
every text, run on copies of the reply table: spaced otherwise (as
clang-format spaces it, a row's fields on lines of their own, between
comments), the table makes the session committed in tests/data, byte for
byte; and a program built from another table (a row it lacks, a text it
words otherwise) is refused, naming the row, with no session written.

It builds a small lister with $CXX (else c++), as the generator does.
Usage: every_text_test.py PROGRAM [-- TEST...]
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
import harness  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHELL = os.path.join(SOURCE, "src", "shell")
PROGRAM = None

with open(os.path.join(SHELL, "reply_table.h")) as f:
    TABLE = f.read()
# The table's rows as the checkout writes them, a line each, in order.
ROWS = re.findall(r"^    \{.*\},$", TABLE.split("reply_table[] = {", 1)[-1].split("\n};", 1)[0],
                  re.M)
assert ROWS, "no row of reply_table[] written as {KEY, KIND, TEXTS}, a line each"


def fields(row):
    return re.findall(r'"[^"]*"|[^,\s][^,]*', row)


def clang_formatted(table):
    return re.sub(r"^    \{(.*)\},$", lambda m: "    { " + ", ".join(fields(m[1])) + " },",
                  table, flags=re.M)


def field_per_line(table):
    """Each row's fields on lines of their own, a comment with braces and
    quotes before each row."""
    return re.sub(r"^    \{(.*)\},$",
                  lambda m: '    // {"NOT A ROW", ...},\n    {\n        '
                            + ",\n        ".join(fields(m[1])) + "\n    },",
                  table, flags=re.M)


def generate(table):
    """The generator run on a copy of the checkout's parts it reads, with
    table as reply_table.h: its completed run, and the session it wrote,
    or None."""
    with tempfile.TemporaryDirectory() as work:
        shell, data = os.path.join(work, "src", "shell"), os.path.join(work, "tests", "data")
        os.makedirs(shell)
        os.makedirs(data)
        shutil.copy(os.path.join(SHELL, "command_key.h"), shell)
        shutil.copy(os.path.join(SOURCE, "tests", "data", "make_every_text.py"), data)
        with open(os.path.join(shell, "reply_table.h"), "w") as f:
            f.write(table)
        done = subprocess.run([sys.executable, os.path.join(data, "make_every_text.py"), PROGRAM],
                              capture_output=True, text=True, timeout=300)
        written = [os.path.join(data, "every_text." + part) for part in ("in", "out")]
        if not all(os.path.exists(w) for w in written):
            return done, None
        session = []
        for name in written:
            with open(name, "rb") as f:
                session.append(f.read())
        return done, tuple(session)


class Generator(unittest.TestCase):
    def test_the_table_spaced_otherwise_makes_the_committed_session(self):
        for name, spaced in (("as clang-format spaces it", clang_formatted),
                             ("a field a line, between comments", field_per_line)):
            with self.subTest(name):
                table = spaced(TABLE)
                self.assertNotEqual(table, TABLE, "the case changed nothing")
                done, session = generate(table)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIsNotNone(session, "no session written; it said:\n" + done.stdout)
                for got, want, part in zip(session, harness.every_text(), ("in", "out")):
                    harness.assert_same(got, want, f"every_text.{part}, {name}")

    def test_a_program_built_from_another_table_is_refused_naming_the_row(self):
        defrag = '\n    { "DEFRAG", ReplyKind::Fixed, "Defragmenting..." },'
        # The first row of one key whose reply is a text of its own, reworded.
        number, row = next((n, r) for n, r in enumerate(ROWS, 1)
                           if all(f.startswith('"') for f in fields(r[5:-2])[::2]))
        key, _, text = fields(row[5:-2])
        reworded = row.replace(text, text[:-1] + ' now"')
        for name, table, named in (
                ("a row it lacks", TABLE.replace(ROWS[-1], ROWS[-1] + defrag),
                 f"'DEFRAG', row {len(ROWS) + 1}"),
                ("a text it words otherwise", TABLE.replace(row, reworded),
                 f"'{key[1:-1]}', row {number}")):
            with self.subTest(name):
                done, session = generate(table)
                self.assertNotEqual(done.returncode, 0, "not refused; it said: " + done.stdout)
                self.assertIn(named, done.stderr)
                self.assertIn("build the program", done.stderr)
                self.assertIsNone(session, "a session was written")


if __name__ == "__main__":
    (PROGRAM,) = harness.program_named(harness.command_line("PROGRAM", 1))
    unittest.main(verbosity=2)
