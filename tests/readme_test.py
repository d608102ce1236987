"""The README's test command is the one CI runs, character for character.

Usage: readme_test.py SOURCE-DIR [-- TEST...]
"""
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402

SOURCE = None


class Readme(unittest.TestCase):
    def test_ci_runs_the_readmes_test_command_and_nothing_else(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            blocks = re.findall(r"^```\n(.*?)\n```$", f.read(), re.S | re.M)
        tests = [b for b in blocks if b.endswith("cmake --workflow --preset test")]
        self.assertEqual(len(tests), 1, blocks)
        with open(os.path.join(SOURCE, ".ci", "run")) as f:
            commands = [line for line in f.read().splitlines()
                        if line.strip() and not line.startswith("#")]
        self.assertEqual(commands, tests[0].splitlines())


if __name__ == "__main__":
    SOURCE, = harness.command_line("SOURCE-DIR", 1)
    unittest.main(verbosity=2)
