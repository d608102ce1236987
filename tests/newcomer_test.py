"""The README's commands, pasted as they stand into fresh minimal Debians:
roots made by debootstrap --variant=minbase from the mirrors of this
machine's own apt sources, each with a copy of the checkout in it.

  run: the command that builds and runs the program, in a Debian 12 and in
       a Debian 13, fed the session in tests/data that draws every text
       of the reply table; the answers and the status checked.
  test: the command that builds and runs every test, in a Debian 13; it
       passes only if the whole suite passes there. The suite there leaves
       out the measurements against the budgets (tests/trees/native.cmake
       says why), and these two entries, whose roots would nest.

Each root as debootstrap leaves it is kept in TREE as a tarball, and each run
starts from it again; the packages apt downloads in a root are kept in TREE
too, so that a second run downloads only apt's lists. The two entries run
at once, each in roots of its own. Inside a root made here both are
skipped: the suite there would make roots of its own. Needs root,
debootstrap, chroot and unshare, and a machine that lets them work: in a
chroot or a default container, where a mount namespace cannot be made, both
are skipped and say why.

Usage: newcomer_test.py run|test SOURCE-DIR TREE [-- TEST...]
"""
import fcntl
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402

WHAT = SOURCE = TREE = None
SKIPPED = 77
# Left in each root made here, so that the suite inside knows where it is.
MARK = "etc/prankshell-newcomer-root"

# The session that draws every text of the reply table.
SESSION, ANSWERS = harness.every_text()


def readme_command(ending):
    """The README's one code block that ends so."""
    with open(os.path.join(SOURCE, "README.md")) as f:
        blocks = re.findall(r"^```\n(.*?)\n```$", f.read(), re.S | re.M)
    found = [b for b in blocks if b.endswith(ending)]
    assert len(found) == 1, blocks
    return found[0]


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


def machine_release():
    with open("/etc/os-release") as f:
        found = re.search(r"^VERSION_CODENAME=\"?(\w+)", f.read(), re.M)
    assert found, "/etc/os-release names no release"
    return found.group(1)


def sources_for(release):
    """This machine's Debian sources, each suite of its own release (bookworm,
    bookworm-updates, bookworm-security) turned into release's: the same
    mirrors, whichever release this machine is."""
    mine = machine_release()
    turned = []
    for uri, suites, components, signed in apt_stanzas():
        names = [re.sub(rf"^{mine}(?=$|-)", release, s) for s in suites.split()
                 if re.match(rf"^{mine}(?:$|-)", s)]
        if names:
            turned.append((uri.split(), names, components, signed))
    assert any(release in names for _, names, _, _ in turned), (
        f"this machine's apt sources have no mirror of Debian {mine}, to take {release} from")
    return turned


def pristine_root(release):
    """The tarball of a minbase root of release, made once from the mirror
    that this machine takes its own release from. Both entries run at once
    and may want the same release's: the first makes it, under a lock, and
    the other waits for it."""
    tarball = os.path.join(TREE, f"{release}-minbase.tar")
    with open(tarball + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(tarball):
            debootstrap(release, tarball)
    return tarball


def debootstrap(release, tarball):
    mirror = next(uris[0] for uris, names, _, _ in sources_for(release) if release in names)
    # debootstrap cannot make a root in a folder with a blank in its path.
    root = tempfile.mkdtemp(prefix="prankshell-debootstrap-")
    try:
        made = subprocess.run(["debootstrap", "--variant=minbase", release, root, mirror],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=1200)
        assert made.returncode == 0, made.stdout[-3000:]
        subprocess.run(["tar", "--numeric-owner", "-C", root, "-cf", tarball + ".part", "."],
                       check=True)
        os.rename(tarball + ".part", tarball)
    finally:
        shutil.rmtree(root)


def fresh_root(release):
    """A root of release unpacked afresh, with this machine's mirrors for
    it, a name server, the mark, and a copy of the checkout in
    /root/prankshell, git's folder too but no build folder."""
    tarball = pristine_root(release)
    root = os.path.join(TREE, f"{release}-{WHAT}")
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    subprocess.run(["tar", "--numeric-owner", "-C", root, "-xpf", tarball], check=True)
    # The root's own folder as a root folder is, not as mkdtemp made it:
    # apt's downloads run as a user of their own.
    os.chmod(root, 0o755)
    with open(os.path.join(root, "etc/apt/sources.list"), "w") as f:
        for uris, names, components, signed in sources_for(release):
            if not signed or os.path.exists(root + signed):
                options = f"[signed-by={signed}] " if signed else ""
                for uri in uris:
                    for name in names:
                        f.write(f"deb {options}{uri} {name} {components}\n")
    shutil.copyfile("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))
    open(os.path.join(root, MARK), "w").close()
    build = os.path.realpath(os.path.join(SOURCE, "build"))
    tree = os.path.realpath(TREE)
    shutil.copytree(SOURCE, os.path.join(root, "root", "prankshell"), symlinks=True,
                    ignore=lambda folder, names: [
                        n for n in names
                        if os.path.realpath(os.path.join(folder, n)) in (build, tree)])
    return root


def in_root(root, release, command, log, timeout, stdin=None):
    """command, by bash, in the checkout in root, with a newcomer's
    environment and the machine's /dev, a /proc and /sys. Inside namespaces
    of its own: every process it leaves is ended with it, and its mounts go
    with them. apt's downloads go to TREE/RELEASE-WHAT-archives: apt locks
    the folder it downloads to, and the two entries run at once."""
    archives = os.path.join(TREE, f"{release}-{WHAT}-archives")
    os.makedirs(archives, exist_ok=True)
    inside = ('set -e; r="$1"; mount --rbind /dev "$r/dev"; mount -t proc proc "$r/proc"; '
              'mount --rbind /sys "$r/sys"; mount --bind "$2" "$r/var/cache/apt/archives"; '
              'shift 2; exec chroot "$r" "$@"')
    with open(log, "wb") as out:
        job = subprocess.Popen(
            ["unshare", "--pid", "--fork", "--kill-child", "--mount", "--propagation", "private",
             "sh", "-c", inside, "sh", root, archives,
             "/usr/bin/env", "-i", "HOME=/root", "TERM=dumb",
             "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
             "/bin/bash", "-c", 'cd "$HOME/prankshell" && ' + command],
            stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            job.communicate(stdin, timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(job.pid, signal.SIGKILL)
            job.wait()
            raise
    with open(log, "rb") as f:
        return job.returncode, f.read()


def cannot_enter_roots():
    """Why this machine cannot enter a root as in_root does, or None. In a
    chroot, / is no mount point and its propagation cannot be changed; in a
    default container, namespaces or mounts are refused."""
    missing = [p for p in ("debootstrap", "chroot", "unshare") if not shutil.which(p)]
    if os.geteuid() != 0 or missing:
        return ("it needs root, and debootstrap, chroot and unshare on PATH"
                + (f" (missing: {', '.join(missing)})" if missing else ""))
    probe = tempfile.mkdtemp(prefix="prankshell-newcomer-probe-")
    try:
        tried = subprocess.run(
            ["unshare", "--pid", "--fork", "--kill-child", "--mount", "--propagation", "private",
             "sh", "-c", 'mount -t proc proc "$1" && mount --rbind /dev "$1" && '
             'exec chroot / true', "sh", probe],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True, timeout=60)
    finally:
        os.rmdir(probe)
    if tried.returncode != 0:
        return ("this machine cannot enter a root in namespaces of its own "
                f"(unshare, mount, chroot): {tried.stdout.strip() or tried.returncode}")
    return None


class Newcomer(unittest.TestCase):
    def test_the_readmes_run_command_in_a_fresh_debian_12_and_13(self):
        for release in ("bookworm", "trixie"):
            with self.subTest(release=release):
                root = fresh_root(release)
                status, said = in_root(root, release, readme_command("build/release/prankshell"),
                                       os.path.join(TREE, f"{release}-run.log"), 1800,
                                       stdin=SESSION)
                tail = said[-3000:].decode(errors="replace")
                self.assertEqual(status, 0, tail)
                harness.assert_same(said[-len(ANSWERS):], ANSWERS,
                                    "the program's output, at the end of the log")
                shutil.rmtree(root)

    def test_the_readmes_test_command_in_a_fresh_debian_13(self):
        root = fresh_root("trixie")
        log = os.path.join(TREE, "trixie-tests.log")
        status, said = in_root(root, "trixie", readme_command("cmake --workflow --preset test"),
                               log, 4200)
        tail = said[-6000:].decode(errors="replace")
        self.assertEqual(status, 0, f"the whole log is {log}\n{tail}")
        self.assertRegex(said.decode(errors="replace"), r"\n100% tests passed, 0 tests failed",
                         tail)
        shutil.rmtree(root)


if __name__ == "__main__":
    WHAT, SOURCE, TREE = harness.command_line("run|test SOURCE-DIR TREE", 3)
    SOURCE, TREE = map(os.path.abspath, (SOURCE, TREE))
    if os.path.exists("/" + MARK):
        print(f"newcomer: not run: this machine is a root made by this test (/{MARK}), "
              "whose suite would make roots of its own")
        sys.exit(SKIPPED)
    why = cannot_enter_roots()
    if why:
        print(f"newcomer: not run: {why}")
        sys.exit(SKIPPED)
    os.makedirs(TREE, exist_ok=True)
    tests = {"run": "Newcomer.test_the_readmes_run_command_in_a_fresh_debian_12_and_13",
             "test": "Newcomer.test_the_readmes_test_command_in_a_fresh_debian_13"}[WHAT]
    unittest.main(defaultTest=tests, verbosity=2)
