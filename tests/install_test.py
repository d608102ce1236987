"""prankshell as installed: cmake --install into a staging folder, and the
Debian package that cpack makes.

Both programs are run on the session in tests/data that draws every text
of the reply table.

Usage: install_test.py BUILD-DIR SOURCE-DIR [-- TEST...]
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402

BUILD = SOURCE = None

# The session that draws every text of the reply table.
SESSION, ANSWERS = harness.every_text()


def installed(bindir):
    """The files an install holds, with the program in bindir."""
    return [f"usr/{bindir}/prankshell", "usr/share/doc/prankshell/changelog.gz",
            "usr/share/doc/prankshell/copyright", "usr/share/man/man6/prankshell.6.gz"]


def run(*command, **how):
    return subprocess.run(command, capture_output=True, timeout=240, check=True, **how)


class Staged(unittest.TestCase):
    def test_install_puts_the_program_and_its_page_in_place(self):
        with tempfile.TemporaryDirectory() as stage:
            run("cmake", "--install", BUILD, "--prefix", "/usr",
                env={**os.environ, "DESTDIR": stage})
            files = sorted(os.path.relpath(os.path.join(top, name), stage)
                           for top, _, names in os.walk(stage) for name in names)
            self.assertEqual(files, installed("bin"))
            program = os.path.join(stage, "usr/bin/prankshell")
            harness.assert_same(run(program, input=SESSION).stdout, ANSWERS)
            page = os.path.join(stage, "usr/share/man/man6/prankshell.6.gz")
            if shutil.which("man"):
                shown = run("man", "--warnings", "-l", page, env={**os.environ, "MANWIDTH": "80"})
                self.assertEqual(shown.stderr, b"")
                self.assertIn(b"EXIT STATUS", shown.stdout)


class Package(unittest.TestCase):
    def test_the_deb_is_a_game_with_its_page(self):
        # A tree of its own, configured by the package preset, inside this
        # build folder rather than where the preset would put it.
        tree = os.path.join(BUILD, "package")
        said = [run("cmake", "--preset", "package", "-B", tree, cwd=SOURCE),
                run("cmake", "--build", tree),
                run("cpack", "-G", "DEB", "--config", os.path.join(tree, "CPackConfig.cmake"),
                    "-B", tree, cwd=tree)]
        for done in said:
            self.assertNotIn(b"CMake Warning", done.stdout + done.stderr)
        debs = glob.glob(os.path.join(tree, "prankshell_*.deb"))
        self.assertEqual(len(debs), 1, debs)
        deb = debs[0]

        def field(name):
            return run("dpkg-deb", "--field", deb, name).stdout.decode().strip()

        self.assertEqual(field("Package"), "prankshell")
        self.assertEqual(field("Section"), "games")
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^<>@]+@[^<>@]+>$")
        self.assertRegex(field("Depends"), r"^libc6 \(>= [0-9.]+\)$")
        listed = run("dpkg-deb", "--contents", deb).stdout.decode().splitlines()
        files = sorted(line.split()[-1] for line in listed if not line.startswith("d"))
        self.assertEqual(files, ["./" + name for name in installed("games")])
        with tempfile.TemporaryDirectory() as unpacked:
            run("dpkg-deb", "--extract", deb, unpacked)
            program = os.path.join(unpacked, "usr/games/prankshell")
            harness.assert_same(run(program, input=SESSION).stdout, ANSWERS)
        if shutil.which("lintian"):
            said = subprocess.run(["lintian", deb], capture_output=True, text=True, timeout=240)
            faults = [line for line in said.stdout.splitlines() if line[:2] in ("E:", "W:")]
            self.assertEqual(faults, [], said.stdout)


if __name__ == "__main__":
    BUILD, SOURCE = map(os.path.abspath, harness.command_line("BUILD-DIR SOURCE-DIR", 2))
    unittest.main(verbosity=2)
