"""The README's command that builds and runs the program, pasted as it stands
into a fresh minimal Debian 12: a root made by debootstrap --variant=minbase
from this machine's own apt sources, with a copy of the source tree in it.

The root as debootstrap leaves it is kept in TREE, as a tarball, and each run
starts from it again. Needs root, debootstrap and chroot.

Usage: newcomer_test.py SOURCE-DIR TREE
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = TREE = None
SKIPPED = 77

START = b"\n" + b"Systems Error.....\a\n" * 7 + b"Systems Error.....\n\n" + b" \n"
P = b"C:\\>"
DIR = b"Oh my, look at all those dirty image files!\n\n"
BYE = b"\nSo long, SUCKER!!!\n"


def run_command():
    """The README's first command: the block that ends by running the program."""
    with open(os.path.join(SOURCE, "README.md")) as f:
        blocks = re.findall(r"^```\n(.*?)\n```$", f.read(), re.S | re.M)
    runs = [b for b in blocks if b.endswith("build/release/prankshell")]
    assert len(runs) == 1, blocks
    return runs[0]


def apt_stanzas():
    """This machine's apt sources for Debian itself, in the deb822 form:
    (URIs, Suites, Components, Signed-By) of each, one-line ones too."""
    stanzas = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as f:
            for block in re.split(r"\n\s*\n", f.read()):
                fields = {}
                for line in block.splitlines():
                    if line.strip() and not line.startswith("#") and ":" in line:
                        key, value = line.split(":", 1)
                        fields[key.strip()] = value.strip()
                if fields.get("Types", "").split() == ["deb"] and fields.get("Enabled") != "no":
                    stanzas.append((fields["URIs"], fields["Suites"], fields["Components"],
                                    fields.get("Signed-By", "")))
    for path in ["/etc/apt/sources.list", *sorted(glob.glob("/etc/apt/sources.list.d/*.list"))]:
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    found = re.match(r"deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s+(.*)", line)
                    if found:
                        options, uri, suite, components = found.groups()
                        signed = re.search(r"signed-by=(\S+)", options or "")
                        stanzas.append((uri, suite, components.strip(),
                                        signed.group(1) if signed else ""))
    return stanzas


def pristine_root(tarball):
    """A minbase bookworm root, made once from the mirror that this machine
    takes bookworm from, and kept as a tarball."""
    if os.path.exists(tarball):
        return
    mirrors = [uri for uri, suites, _, _ in apt_stanzas() if "bookworm" in suites.split()]
    assert mirrors, "this machine has no apt source for bookworm"
    # debootstrap cannot make a root in a folder with a blank in its path.
    root = tempfile.mkdtemp(prefix="prankshell-debootstrap-")
    try:
        made = subprocess.run(["debootstrap", "--variant=minbase", "bookworm", root,
                               mirrors[0].split()[0]], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=1200)
        assert made.returncode == 0, made.stdout[-3000:]
        subprocess.run(["tar", "--numeric-owner", "-C", root, "-cf", tarball + ".part", "."],
                       check=True)
        os.rename(tarball + ".part", tarball)
    finally:
        shutil.rmtree(root)


class Newcomer(unittest.TestCase):
    def test_the_readmes_run_command_in_a_fresh_debian(self):
        tarball = os.path.join(TREE, "bookworm-minbase.tar")
        pristine_root(tarball)
        root = os.path.join(TREE, "root")
        if os.path.exists(root):
            shutil.rmtree(root)
        os.makedirs(root)
        subprocess.run(["tar", "--numeric-owner", "-C", root, "-xpf", tarball], check=True)
        # The same sources as this machine, where the new root has their keys;
        # a name server to reach them.
        with open(os.path.join(root, "etc/apt/sources.list"), "w") as f:
            for uri, suites, components, signed in apt_stanzas():
                if not signed or os.path.exists(root + signed):
                    for suite in suites.split():
                        for one in uri.split():
                            options = f"[signed-by={signed}] " if signed else ""
                            f.write(f"deb {options}{one} {suite} {components}\n")
        shutil.copyfile("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))

        home = os.path.join(root, "root", "prankshell")
        build = os.path.realpath(os.path.join(SOURCE, "build"))
        tree = os.path.realpath(TREE)
        shutil.copytree(SOURCE, home, ignore=lambda folder, names: [
            n for n in names
            if n == ".git" or os.path.realpath(os.path.join(folder, n)) in (build, tree)])

        done = subprocess.run(
            ["chroot", root, "/usr/bin/env", "-i", "HOME=/root", "TERM=dumb",
             "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
             "/bin/bash", "-c", 'cd "$HOME/prankshell" && ' + run_command()],
            input=b"dir\nexit\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=1800)
        said = done.stdout[-2000:].decode(errors="replace") + done.stderr[-2000:].decode(
            errors="replace")
        self.assertEqual(done.returncode, 0, said)
        self.assertTrue(done.stdout.endswith(START + P + DIR + P + BYE), said)
        shutil.rmtree(root)


if __name__ == "__main__":
    SOURCE, TREE = map(os.path.abspath, sys.argv[1:3])
    del sys.argv[1:3]
    missing = [p for p in ("debootstrap", "chroot") if not shutil.which(p)]
    if os.geteuid() != 0 or missing:
        print("newcomer: not run: it needs root, and debootstrap and chroot on PATH"
              + (f" (missing: {', '.join(missing)})" if missing else ""))
        sys.exit(SKIPPED)
    os.makedirs(TREE, exist_ok=True)
    unittest.main(verbosity=2)
