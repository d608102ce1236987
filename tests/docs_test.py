"""The README and doc/HACKING.md hold: the README's test command is the one
CI runs, character for character; every path they name is in the checkout;
every preset they name is one of CMakePresets.json's, of the kind the command
takes, the preset table's trees and workflows are the presets' own, and the
README's one-program workflows build where it says;
every CTest entry and label they name is one of the suite's; every test they
name by its name is in the file they name; every test file has a row in
HACKING's table of trees; and each budget's figures are those its checkers
hold.

Usage: docs_test.py SOURCE-DIR BUILD-DIR [-- TEST...]
"""
import functools
import glob
import json
import os
import re
import shlex
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402

SOURCE = BUILD = None
DOCS = ("README.md", os.path.join("doc", "HACKING.md"))
# The checkout's own folders; a path in backticks that starts with one of
# these is a path, not a word.
FOLDERS = ("src/", "tests/", "doc/", "bench/", "release/", "cmake/", ".ci/")


@functools.lru_cache(maxsize=None)
def read(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
        return f.read()


def quoted(text):
    """What stands in backticks, with the line it stands on."""
    for number, line in enumerate(text.splitlines(), 1):
        for words in re.findall(r"`([^`\n]+)`", line):
            yield number, words


def commands(text):
    """Each command line the doc gives, in backticks or in a block, split
    into words as a shell would, with its line."""
    blocks = re.findall(r"^```\n(.*?)\n```$", text, re.S | re.M)
    found = [(0, line) for block in blocks for line in block.splitlines()]
    found += [(n, words) for n, words in quoted(text)
              if re.match(r"(\$\(|[A-Z_]+=\S+ )?(cmake|ctest|python3|build/)", words)]
    for number, line in found:
        for part in re.split(r"&&|;|\|", line):
            try:
                yield number, shlex.split(part)
            except ValueError:
                yield number, part.split()


@functools.lru_cache(maxsize=None)
def presets():
    with open(os.path.join(SOURCE, "CMakePresets.json")) as f:
        return json.load(f)


def names(kind):
    return {p["name"] for p in presets()[kind]}


def tree_of(name):
    """A configure preset's binaryDir, following what it inherits."""
    by_name = {p["name"]: p for p in presets()["configurePresets"]}
    preset = by_name[name]
    while "binaryDir" not in preset:
        preset = by_name[preset["inherits"]]
    return preset["binaryDir"].replace("${sourceDir}/", "")


def ctest_entries(*selection):
    done = subprocess.run(["ctest", "--test-dir", BUILD, "-N", *selection],
                          capture_output=True, text=True, timeout=60)
    return re.findall(r"Test +#\d+: (\S+)", done.stdout)


class Readme(unittest.TestCase):
    def test_ci_runs_the_readmes_test_command_and_nothing_else(self):
        blocks = re.findall(r"^```\n(.*?)\n```$", read("README.md"), re.S | re.M)
        tests = [b for b in blocks if b.endswith("cmake --workflow --preset test")]
        self.assertEqual(len(tests), 1, blocks)
        ci = [line for line in read(os.path.join(".ci", "run")).splitlines()
              if line.strip() and not line.startswith("#")]
        self.assertEqual(ci, tests[0].splitlines())


class Named(unittest.TestCase):
    """What the docs name, each case by its doc and line."""

    def test_every_path_is_in_the_checkout(self):
        for doc in DOCS:
            for number, words in quoted(read(doc)):
                for word in words.split():
                    path = word.rstrip(".,:;)")
                    if not path.startswith(FOLDERS) or "NAME" in path:
                        continue
                    with self.subTest(f"{doc}:{number}: {path}"):
                        self.assertTrue(glob.glob(os.path.join(SOURCE, path)),
                                        f"{doc}, line {number}, names {path}, which is not there")

    def test_every_preset_is_of_the_kind_its_command_takes(self):
        kinds = {"--workflow": "workflowPresets", "--build": "buildPresets"}
        for doc in DOCS:
            for number, words in commands(read(doc)):
                if "--preset" not in words[:-1] or words[0] not in ("cmake", "ctest"):
                    continue
                name = words[words.index("--preset") + 1]
                if name == "NAME":
                    continue
                kind = ("testPresets" if words[0] == "ctest" else
                        next((kinds[w] for w in words if w in kinds), "configurePresets"))
                with self.subTest(f"{doc}:{number}: {' '.join(words)}"):
                    self.assertIn(name, names(kind), f"{doc}, line {number}: no {kind} {name}")

    def test_the_readmes_workflows_each_build_in_their_own_tree(self):
        bullet = read("README.md").split("**From source**", 1)[1].split("\n- ", 1)[0]
        listed = re.findall(r"`([a-z0-9_-]+)`", bullet.split("`build/NAME`", 1)[1].split(";")[0])
        self.assertTrue(listed, bullet)
        for name in listed:
            with self.subTest(name):
                self.assertIn(name, names("workflowPresets"))
                self.assertEqual(tree_of(name), f"build/{name}")

    def test_the_preset_table_gives_each_presets_tree_and_workflow(self):
        """Its rows: `preset` | what | `tree` | its workflow: "builds",
        "builds and tests", "packages", or none."""
        workflows = {p["name"]: [s["type"] for s in p["steps"]]
                     for p in presets()["workflowPresets"]}
        does = {("configure", "build"): "builds",
                ("configure", "build", "test"): "builds and tests",
                ("configure", "build", "package"): "packages"}
        table = [row for row in read(DOCS[1]).splitlines()
                 if re.match(r"\| `[a-z0-9_-]+`(, `[a-z0-9_-]+`)* \|", row)]
        self.assertTrue(table, "no preset table in HACKING.md")
        listed = set()
        for row in table:
            cells = [c.strip() for c in row.strip("|").split("|")]
            for name in re.findall(r"`([^`]+)`", cells[0]):
                listed.add(name)
                with self.subTest(name):
                    self.assertIn(name, names("configurePresets"))
                    self.assertIn(f"`{tree_of(name)}`", cells[2],
                                  f"{row}: its tree is {tree_of(name)}")
                    want = does.get(tuple(workflows.get(name, ())), "")
                    self.assertEqual(cells[3], want, f"{row}: its workflow {workflows.get(name)}")
        self.assertEqual(sorted(names("configurePresets") - listed), [],
                         "presets the table leaves out")

    def test_every_entry_and_label_is_the_suites(self):
        for doc in DOCS:
            for number, words in commands(read(doc)):
                # A nested tree's entries are its own, made as the suite runs.
                if words[:1] != ["ctest"] or "nested trees" in " ".join(words):
                    continue
                for flag in ("-L", "-LE", "-R"):
                    if flag in words[:-1]:
                        value = words[words.index(flag) + 1]
                        with self.subTest(f"{doc}:{number}: {flag} {value}"):
                            self.assertTrue(ctest_entries(flag.replace("E", ""), value),
                                            f"{doc}, line {number}: {flag} {value} selects nothing")

    def test_every_test_named_is_in_its_file(self):
        for doc in DOCS:
            for number, words in commands(read(doc)):
                files = [w for w in words if w.startswith("tests/") and w.endswith(".py")]
                if not files or "--" not in words:
                    continue
                source = read(files[0])
                for name in words[words.index("--") + 1:]:
                    case, _, method = name.partition(".")
                    with self.subTest(f"{doc}:{number}: {name}"):
                        self.assertTrue(re.search(rf"class {case}\b", source)
                                        and re.search(rf"def {method}\b", source),
                                        f"{doc}, line {number}: no {name} in {files[0]}")
            sources = "".join(read(os.path.relpath(p, SOURCE))
                              for p in glob.glob(os.path.join(SOURCE, "tests", "*.cpp")))
            for number, words in quoted(read(doc)):
                for suite in re.findall(r"--gtest_filter='([A-Za-z]+)/", words):
                    with self.subTest(f"{doc}:{number}: {suite}"):
                        found = re.search(rf"INSTANTIATE_TEST_SUITE_P\(\s*{suite}\b", sources)
                        self.assertTrue(found, f"{doc}, line {number}: no test suite {suite}")


class Trees(unittest.TestCase):
    def test_every_test_file_is_in_the_table_of_trees(self):
        """Each test and benchmark file of the checkout has a row in
        HACKING's table of which test runs in which tree."""
        section = read(DOCS[1]).split("## Which test runs in which tree", 1)
        self.assertEqual(len(section), 2, "no table of trees in HACKING.md")
        named = set(re.findall(r"`([^`]+)`", section[1].split("\n## ", 1)[0]))
        files = sorted(os.path.relpath(p, SOURCE) for pattern in
                       ("tests/*_test.*", "tests/fuzz/*.cpp", "bench/*.py")
                       for p in glob.glob(os.path.join(SOURCE, pattern)))
        self.assertTrue(files)
        self.assertEqual([f for f in files if f not in named], [],
                         "test files that HACKING's table of trees leaves out")


class Budgets(unittest.TestCase):
    def test_each_figure_is_its_checkers(self):
        """Each figure of a budget (1.2, 400, 8 KiB, 61,160) stands in a
        checker's source that the row names, as itself or in bytes, with or
        without its thousands' commas."""
        rows = [row for row in read(DOCS[1]).split("## Budgets", 1)[1].split("\n## ", 1)[0]
                .splitlines() if row.startswith("| ") and "---" not in row][1:]
        self.assertTrue(rows, "no budget table in HACKING.md")
        for row in rows:
            what, budget, checkers = [c.strip() for c in row.strip("|").split("|")]
            files = []
            for name in re.findall(r"`([^`]+)`", checkers):
                files += glob.glob(os.path.join(SOURCE, "bench", name + ".py"))
                files += glob.glob(os.path.join(SOURCE, "tests", name + "_test.py"))
                files += glob.glob(os.path.join(SOURCE, "src", "console", "*", name))
            if not files:
                self.fail(f"{what}: no checker found for {checkers}")
            text = "".join(read(os.path.relpath(f, SOURCE)) for f in files)
            for number, unit in re.findall(r"(\d{1,3}(?:,\d{3})+|\d+(?:\.\d+)?) ?(KiB|MiB)?",
                                           budget):
                forms = {number, number.replace(",", "")}
                if unit:
                    forms.add(str(int(float(number) * (1024 if unit == "KiB" else 1 << 20))))
                with self.subTest(f"{what}: {number} {unit}".strip()):
                    self.assertTrue(any(re.search(rf"(?<![\d.]){re.escape(f)}(?![\d.])", text)
                                        for f in forms),
                                    f"{what}: {number} {unit} is in none of {files}")


if __name__ == "__main__":
    SOURCE, BUILD = harness.command_line("SOURCE-DIR BUILD-DIR", 2)
    unittest.main(verbosity=2)
