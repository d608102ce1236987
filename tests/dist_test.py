"""The downloads of a release: each is what it claims to be, the sums hold,
a second dist made elsewhere and later has the same bytes, and the source
tarball builds and passes its unit tests on its own. As root, the second
dist is made in a mount namespace whose /etc/localtime is another zone's
than the machine's, which tools given no TZ of their own would follow;
without root it says why it is made in the machine's own zone.

Usage: dist_test.py make SOURCE-DIR TREE VERSION [-- TEST...]
       dist_test.py again SOURCE-DIR TREE FIRST-TREE [-- TEST...]
       dist_test.py source TREE VERSION [-- TEST...]
The downloads are made in TREE/out; make also unpacks the zip in
TREE/unzipped, for the Windows program's own tests.
"""
import glob
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402
from install_test import installed  # noqa: E402

SOURCE = TREE = VERSION = FIRST = None
# The UEFI programs, each by the name its firmware boots: its PE machine
# and optional header (PE32+ or, for 32-bit UEFI, PE32).
EFIS = {"BOOTX64.EFI": (0x8664, 0x20B), "BOOTAA64.EFI": (0xAA64, 0x20B),
        "BOOTIA32.EFI": (0x014C, 0x10B)}


def run(*command, **how):
    return subprocess.run(command, capture_output=True, text=True, check=True, timeout=600,
                          **how).stdout


# A builder's setting unlike the usual one, for the second dist: none of it
# may change a byte.
ODD_SETTING = {"LC_ALL": "C.UTF-8", "LANGUAGE": "tr:de", "TZ": "XST-13:45",
               "CFLAGS": "-g -O0", "CXXFLAGS": "-g -O0", "CPPFLAGS": "-DNDEBUG",
               "LDFLAGS": "-Wl,--build-id=sha1", "SOURCE_DATE_EPOCH": "1"}


# Zones for the second dist's /etc/localtime, the first unlike the
# machine's own; neither is a whole number of hours from UTC, so that a
# date taken in it moves in its minutes as well.
ZONES = ("Asia/Kathmandu", "Pacific/Chatham")


def in_another_zone(folder):
    """The words that run a command in a mount namespace of its own, where
    /etc is a copy of the machine's, made in folder, but for its localtime,
    another zone's; and the zone. Or None and why not."""
    if os.geteuid() != 0:
        return None, "a mount namespace, for another /etc/localtime, needs root"
    if not shutil.which("unshare"):
        return None, "no unshare, for another /etc/localtime"
    with open("/etc/localtime", "rb") as f:
        own = f.read()
    for zone in ZONES:
        path = os.path.join("/usr/share/zoneinfo", zone)
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() != own:
                    break
    else:
        return None, f"none of {', '.join(ZONES)} in /usr/share/zoneinfo unlike this zone"
    etc = os.path.join(folder, "etc")
    run("cp", "-a", "/etc", etc)
    os.remove(os.path.join(etc, "localtime"))
    os.symlink(path, os.path.join(etc, "localtime"))
    if os.path.exists(os.path.join(etc, "timezone")):
        with open(os.path.join(etc, "timezone"), "w") as f:
            f.write(zone + "\n")
    words = ["unshare", "--mount", "--propagation", "private", "--",
             "sh", "-ec", 'mount --bind "$0" /etc; exec "$@"', etc]
    # The zone a program with no TZ sees there, against here.
    offset = ["env", "-u", "TZ", "date", "-d", "@0", "+%z"]
    tried = subprocess.run([*words, *offset], capture_output=True, text=True)
    if tried.returncode:
        return None, f"no mount namespace here: {tried.stderr.strip()}"
    assert tried.stdout != run(*offset), f"not {zone}'s offset in the namespace: {tried.stdout}"
    return words, zone


def make_dist(tree, source=None, setting=None, umask=None, wrap=()):
    """The dist as the workflow makes it, in tree, from a checkout that may
    have changes; CMake may warn of nothing. With setting and umask, in that
    environment, and with wrap's words before each command. Returns the
    failed build if the build fails."""
    env = {**os.environ, **(setting or {})}
    previous = os.umask(umask) if umask is not None else None
    try:
        configure = subprocess.run([*wrap, "cmake", "--preset", "dist", "-B", tree,
                                    "-DPRANKSHELL_DIST_DIR=" + os.path.join(tree, "out"),
                                    "-DPRANKSHELL_DIST_UNCOMMITTED=" + ("OFF" if source else "ON")],
                                   cwd=source or SOURCE, capture_output=True, text=True,
                                   timeout=600, env=env)
        assert configure.returncode == 0, configure.stdout + configure.stderr
        assert "CMake Warning" not in configure.stderr, configure.stderr
        built = subprocess.run([*wrap, "cmake", "--build", tree, "--target", "dist"],
                               capture_output=True, text=True, timeout=1200, env=env)
    finally:
        if previous is not None:
            os.umask(previous)
    if source:
        return built
    assert built.returncode == 0, built.stdout[-4000:] + built.stderr[-4000:]
    assert "CMake Warning" not in built.stdout + built.stderr, built.stdout + built.stderr


def elf_facts(data):
    """Of a 64-bit little-endian ELF file: its type and machine, the types of
    its segments and sections, and how many libraries it asks for."""
    assert data[:6] == b"\x7fELF\x02\x01", data[:6]
    kind, machine = struct.unpack_from("<HH", data, 16)
    phoff, shoff = struct.unpack_from("<QQ", data, 32)
    phentsize, phnum, shentsize, shnum = struct.unpack_from("<HHHH", data, 54)
    segments, needed = [], 0
    for i in range(phnum):
        at = phoff + i * phentsize
        segment = struct.unpack_from("<I", data, at)[0]
        segments.append(segment)
        if segment == 2:  # the dynamic section: its entries, two words each
            offset, size = struct.unpack_from("<Q", data, at + 8)[0], struct.unpack_from(
                "<Q", data, at + 32)[0]
            tags = struct.unpack_from(f"<{size // 8}q", data, offset)[::2]
            needed = sum(1 for tag in tags if tag == 1)
    sections = [struct.unpack_from("<I", data, shoff + i * shentsize + 4)[0]
                for i in range(shnum)]
    return {"type": kind, "machine": machine, "segments": segments, "sections": sections,
            "needed": needed}


def files(tree):
    out = os.path.join(tree, "out")
    return {name: open(os.path.join(out, name), "rb").read() for name in os.listdir(out)}


class Downloads(unittest.TestCase):
    def setUp(self):
        self.out = os.path.join(TREE, "out")
        self.name = f"prankshell-{VERSION}"

    def path(self, name):
        return os.path.join(self.out, name)

    def test_the_set_of_files_and_their_sums(self):
        self.assertEqual(sorted(os.listdir(self.out)), sorted([
            "SHA256SUMS", f"{self.name}-linux-arm64", f"{self.name}-linux-x86_64",
            f"{self.name}-windows-x86_64.zip", f"{self.name}.html", f"{self.name}.tar.gz",
            f"{self.name}.buildinfo", f"prankshell_{VERSION}_amd64.deb", "PRANKSHL.COM",
            f"{self.name}-usb.img", f"{self.name}.iso", f"{self.name}-bios-pxe.bin", *EFIS]))
        self.assertEqual(run("sha256sum", "--strict", "-c", "SHA256SUMS", cwd=self.out).count(": OK"),
                         14)

    def test_the_dos_program_is_a_com_of_8_kib_at_most(self):
        with open(self.path("PRANKSHL.COM"), "rb") as f:
            program = f.read()
        # Its first instruction, at 100h: pushf, the start of the test of
        # the CPU, which must come before any instruction of a 386.
        self.assertEqual(program[:1], b"\x9c")
        self.assertLessEqual(len(program), 8192)

    def commit_stamp(self):
        return time.gmtime(int(run("git", "-C", SOURCE, "log", "-1", "--format=%ct")))

    def boot_volume(self, volume, bits):
        """A FAT volume holding the UEFI programs in \\EFI\\BOOT: sound, by
        dosfstools' own check, of FAT entries of bits, holding those files
        alone as mtools reads them, every entry (the label, the folders, .
        and .., the files) made and written at the commit, in UTC, to FAT's
        two seconds. Fails unless each file is the download of its name."""
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "volume")
            with open(path, "wb") as f:
                f.write(volume)
            said = run("fsck.fat", "-n", "-v", path)
            self.assertIn(f"{bits} bit entries", said)
            self.assertRegex(said, rf"volume: {3 + len(EFIS)} files, \d+/\d+ clusters")
            self.assertEqual(sorted(run("mdir", "-i", path, "-/", "-b", "::").split()),
                             sorted(["::/EFI/", "::/EFI/BOOT/",
                                     *(f"::/EFI/BOOT/{name}" for name in EFIS)]))
            for name in EFIS:
                efi = subprocess.run(["mtype", "-i", path, f"::/EFI/BOOT/{name}"],
                                     capture_output=True, check=True).stdout
                with open(self.path(name), "rb") as f:
                    self.assertEqual(efi, f.read(), name)
        stamp = self.commit_stamp()
        want = (*stamp[:5], stamp.tm_sec // 2 * 2)
        names = [b"PRANKSHELL ", b"EFI        ", b".          ", b"..         ",
                 b"BOOT       ", *(f"{name[:-4]:8}{name[-3:]}".encode() for name in EFIS)]
        found = [at for at in range(0, len(volume), 32) if volume[at:at + 11] in names
                 and volume[at + 11] in (0x08, 0x10, 0x20)]
        self.assertEqual(sorted(volume[at:at + 11] for at in found),
                         sorted(names + [b".          ", b"..         "]))
        for at in found:
            for clock_at in (14, 22):
                clock, date = struct.unpack_from("<HH", volume, at + clock_at)
                self.assertEqual((1980 + (date >> 9), date >> 5 & 15, date & 31, clock >> 11,
                                  clock >> 5 & 63, (clock & 31) * 2), want,
                                 (volume[at:at + 11], clock_at))

    def test_the_usb_image_holds_the_bios_program_and_a_fat_partition_with_the_efi(self):
        path = self.path(f"{self.name}-usb.img")
        with open(path, "rb") as f:
            image = f.read()
        self.assertEqual(len(image), 8 * 1024 * 1024)
        # One partition from 1 MiB to the end, bootable, an EFI system
        # partition, as sfdisk reads the table.
        table = json.loads(run("sfdisk", "--json", path))["partitiontable"]
        self.assertEqual(table["label"], "dos")
        self.assertEqual([(p["start"], p["size"], p["type"], p.get("bootable")) for p in
                          table["partitions"]], [(2048, 16384 - 2048, "ef", True)])
        # The BIOS program: boot code and the sectors it loads, before the
        # partition, at most 16 KiB of it.
        self.assertEqual(image[510:512], b"\x55\xaa")
        program = image[512:2048 * 512].rstrip(b"\0")
        self.assertTrue(program)
        self.assertLessEqual(len(program), 16 * 1024)
        self.boot_volume(image[2048 * 512:], 16)

    def test_each_efi_is_an_efi_application_of_its_machine_of_32_kib_at_most(self):
        for name, (machine, header) in EFIS.items():
            with self.subTest(name):
                with open(self.path(name), "rb") as f:
                    efi = f.read()
                self.assertLessEqual(len(efi), 32 * 1024)
                self.assertEqual(efi[:2], b"MZ")
                pe = struct.unpack_from("<I", efi, 0x3C)[0]
                self.assertEqual(efi[pe:pe + 4], b"PE\0\0")
                self.assertEqual(struct.unpack_from("<H", efi, pe + 4)[0], machine)
                self.assertEqual(struct.unpack_from("<H", efi, pe + 24)[0], header)
                # The EFI application subsystem.
                self.assertEqual(struct.unpack_from("<H", efi, pe + 24 + 68)[0], 10)

    def test_the_cd_image_boots_the_bios_program_by_floppy_emulation_and_the_efi(self):
        with open(self.path(f"{self.name}.iso"), "rb") as f:
            iso = f.read()
        with open(self.path(f"{self.name}-usb.img"), "rb") as f:
            stick = f.read()
        # Within its budget of 4 MiB.
        self.assertLessEqual(len(iso), 4 * 1024 * 1024)
        # An ISO 9660 volume dated at the commit, in UTC.
        self.assertEqual(iso[16 * 2048:16 * 2048 + 6], b"\1CD001")
        stamp = time.strftime("%Y%m%d%H%M%S00", self.commit_stamp()).encode() + b"\0"
        for at in (813, 830):  # created, modified
            self.assertEqual(iso[16 * 2048 + at:16 * 2048 + at + 17], stamp)
        # Its El Torito boot record, at sector 17, names the catalogue: a
        # validation entry for x86, the BIOS's default entry, then one
        # section of one entry for UEFI (platform EFh).
        record = iso[17 * 2048:18 * 2048]
        self.assertEqual(record[:7], b"\0CD001\1")
        self.assertEqual(record[7:16], b"EL TORITO")
        at = struct.unpack_from("<I", record, 0x47)[0] * 2048
        validation, bios, header, uefi = (iso[at + n * 32:at + n * 32 + 32] for n in range(4))
        self.assertEqual((validation[:2], validation[30:32]), (b"\1\0", b"\x55\xaa"))
        self.assertEqual(sum(struct.unpack("<16H", validation)) & 0xFFFF, 0)
        self.assertEqual(header[:4], b"\x91\xef\1\0")
        # BIOS: bootable, emulating a 1.44 MB floppy, whose image is the BIOS
        # program as the stick holds it (the stick's first sector has its
        # partition table too), padded.
        self.assertEqual(bios[:2], b"\x88\x02")
        floppy = iso[struct.unpack_from("<I", bios, 8)[0] * 2048:][:1_474_560]
        self.assertEqual(floppy[:440], stick[:440])
        self.assertEqual(floppy[512:2048 * 512], stick[512:2048 * 512])
        self.assertFalse(any(floppy[2048 * 512:]))
        # UEFI: bootable, no emulation, a FAT12 image of the sectors the
        # entry gives, holding the same program as the stick.
        self.assertEqual(uefi[:2], b"\x88\x00")
        count, start = struct.unpack_from("<HI", uefi, 6)
        self.boot_volume(iso[start * 2048:start * 2048 + count * 512], 12)
        # Written to a stick: its system area is the stick's first sectors,
        # the BIOS program, with one partition, bootable, of type EFh: that
        # FAT12 image, as sfdisk reads the table.
        self.assertEqual((iso[:446], iso[510:32 * 1024]), (stick[:446], stick[510:32 * 1024]))
        table = json.loads(run("sfdisk", "--json", self.path(f"{self.name}.iso")))["partitiontable"]
        self.assertEqual([(p["start"], p["size"], p["type"], p.get("bootable")) for p in
                          table.get("partitions", [])], [(start * 4, count, "ef", True)])

    def test_the_readmes_sizes_are_those_of_the_files(self):
        # In KB of 1,000 bytes, the page's gzipped size too. Each compiler
        # and library release moves them, so a figure holds if it is within
        # a tenth of the file's; a figure left from another build, or for
        # another file, is further off. The source tarball's size, which
        # every commit moves, is not given.
        with open(os.path.join(SOURCE, "README.md")) as f:
            rows = re.findall(r"^\| `([^`]+)` \| [^|]* \| ([^|]+) \|$", f.read(), re.M)
        sizes = {name: said for name, said in rows if said.strip()}
        self.assertEqual(len(sizes), 12, rows)
        for name, said in sizes.items():
            with self.subTest(file=name):
                with open(self.path(name), "rb") as f:
                    data = f.read()
                real = [len(data)]
                if name.endswith(".html"):
                    real.append(len(gzip.compress(data, 9, mtime=0)))
                figures = re.fullmatch(r"(\d+) KB(?:, (\d+) KB gzipped)?", said.strip())
                self.assertTrue(figures, said)
                stated = [int(kb) * 1000 for kb in figures.groups() if kb]
                self.assertEqual(len(stated), len(real), said)
                for size, figure in zip(real, stated):
                    self.assertLessEqual(abs(figure - size), size / 10, f"{said}: {real}")

    def test_the_buildinfo_names_the_commit_and_what_really_built_each_download(self):
        with open(self.path(f"{self.name}.buildinfo")) as f:
            info = f.read()
        commit = run("git", "-C", SOURCE, "rev-parse", "HEAD").strip()
        self.assertIn(f"\nCommit: {commit}\n", info)
        listed = dict(line.split() for line in
                      info.split("\nInstalled-Build-Depends:\n")[1].splitlines())
        # Each as installed here.
        for package, version in listed.items():
            self.assertEqual(run("dpkg-query", "-W", "-f", "${Version}", package), version)
        # The package of each tree's compiler, as CMake found it, whichever
        # version of it this machine has; and the libraries of each machine.
        compilers = set()
        for found in glob.glob(os.path.join(TREE, "trees", "*", "CMakeFiles", "*",
                                            "CMakeCXXCompiler.cmake")):
            with open(found) as f:
                compiler = re.search(r'^set\(CMAKE_CXX_COMPILER "([^"]+)"\)', f.read(), re.M)
            compilers.add(os.path.realpath(compiler.group(1)))
        self.assertEqual(len(compilers), 5, compilers)
        owners = {line.split(": ")[0] for line in run("dpkg-query", "-S", *compilers).splitlines()}
        names = {package.split(":")[0] for package in listed}
        for package in owners | {"libc6-dev", "libc6-dev-arm64-cross", "mingw-w64-x86-64-dev",
                                 "libc6-dev-i386", "emscripten", "fonts-pc", "dosfstools",
                                 "mtools", "xorriso"}:
            self.assertIn(package, names)

    def test_files_and_folders_are_readable_by_all(self):
        deb = self.path(f"prankshell_{VERSION}_amd64.deb")
        for line in run("dpkg-deb", "--contents", deb).splitlines():
            mode = line.split()[0]
            self.assertEqual(mode[1::3], "rrr", line)
        for name in os.listdir(self.out):
            self.assertEqual(os.stat(self.path(name)).st_mode & 0o444, 0o444, name)

    def test_linux_programs_are_static_and_stripped_for_their_machines(self):
        for machine, number in (("x86_64", 62), ("arm64", 183)):
            with self.subTest(machine=machine):
                program = self.path(f"{self.name}-linux-{machine}")
                with open(program, "rb") as f:
                    elf = elf_facts(f.read())
                self.assertEqual(elf["machine"], number)
                # Position-independent, with no loader to ask for and no
                # library to load; no symbol table.
                self.assertEqual(elf["type"], 3)
                self.assertNotIn(3, elf["segments"])
                self.assertEqual(elf["needed"], 0)
                self.assertNotIn(2, elf["sections"])
                self.assertTrue(os.access(program, os.X_OK))

    def test_the_deb_is_the_game_for_amd64(self):
        deb = self.path(f"prankshell_{VERSION}_amd64.deb")
        fields = dict(line.split(": ", 1) for line in
                      run("dpkg-deb", "--field", deb, "Package", "Architecture", "Version",
                          "Section").splitlines())
        self.assertEqual(fields, {"Package": "prankshell", "Architecture": "amd64",
                                  "Version": VERSION, "Section": "games"})
        listed = run("dpkg-deb", "--contents", deb).splitlines()
        self.assertEqual(sorted(line.split()[-1] for line in listed if not line.startswith("d")),
                         ["./" + name for name in installed("games")])

    def test_the_zip_holds_the_exe_and_a_readme_with_windows_line_ends(self):
        with zipfile.ZipFile(self.path(f"{self.name}-windows-x86_64.zip")) as archive:
            self.assertEqual(archive.namelist(), ["README.txt", "prankshell.exe"])
            readme = archive.read("README.txt")
            exe = archive.read("prankshell.exe")
            archive.extractall(os.path.join(TREE, "unzipped"))
        self.assertTrue(readme.endswith(b"\r\n"))
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))
        self.assertEqual(readme.count(b"\r"), readme.count(b"\r\n"))
        self.assertIn(VERSION.encode(), readme)
        # A PE32+ image for x86-64, for the console subsystem.
        self.assertEqual(exe[:2], b"MZ")
        pe = struct.unpack_from("<I", exe, 0x3C)[0]
        self.assertEqual(exe[pe:pe + 4], b"PE\0\0")
        self.assertEqual(struct.unpack_from("<H", exe, pe + 4)[0], 0x8664)
        optional = pe + 24
        self.assertEqual(struct.unpack_from("<H", exe, optional)[0], 0x20B)
        self.assertEqual(struct.unpack_from("<H", exe, optional + 68)[0], 3)

    def test_the_page_and_the_tarball(self):
        with open(self.path(f"{self.name}.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn("default-src 'none'", page)
        self.assertIn(f"prankshell {VERSION}", page)
        with tarfile.open(self.path(f"{self.name}.tar.gz")) as tar:
            members = tar.getmembers()
        names = [m.name for m in members]
        self.assertTrue(all(n == self.name or n.startswith(self.name + "/") for n in names))
        for needed in ("CMakeLists.txt", "CMakePresets.json", "LICENSE", "src/shell/main.cpp"):
            self.assertIn(f"{self.name}/{needed}", names)
        self.assertFalse([n for n in names if "/build/" in n])
        self.assertEqual({(m.uname, m.gname, m.uid, m.gid) for m in members},
                         {("root", "root", 0, 0)})


class Again(unittest.TestCase):
    def test_a_second_dist_made_elsewhere_later_in_another_setting_has_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            wrap, zone = in_another_zone(folder)
            if wrap:
                print(f"the second dist with /etc/localtime {zone}'s", file=sys.stderr)
            else:
                print(f"the second dist in this machine's own zone: {zone}", file=sys.stderr)
            make_dist(TREE, setting=ODD_SETTING, umask=0o077, wrap=wrap or ())
        first, second = files(FIRST), files(TREE)
        self.assertEqual(sorted(first), sorted(second))
        self.assertEqual([name for name in sorted(first) if first[name] != second[name]], [])
        modes = [{name: os.stat(os.path.join(tree, "out", name)).st_mode for name in first}
                 for tree in (FIRST, TREE)]
        self.assertEqual(modes[0], modes[1])


class Uncommitted(unittest.TestCase):
    def test_a_checkout_with_changes_is_refused_with_a_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            clone = os.path.join(folder, "clone")
            run("git", "clone", "-q", "--no-local", SOURCE, clone)
            with open(os.path.join(clone, "README.md"), "a") as f:
                f.write("changed\n")
            built = make_dist(os.path.join(folder, "tree"), source=clone)
        self.assertEqual(built.returncode, 1)
        self.assertIn("dist: the checkout has uncommitted changes to tracked files",
                      built.stderr + built.stdout)
        self.assertIn(" M README.md", built.stderr + built.stdout)


class Source(unittest.TestCase):
    def test_the_tarball_builds_and_passes_its_unit_tests_on_its_own(self):
        with tempfile.TemporaryDirectory() as folder:
            with tarfile.open(os.path.join(TREE, "out", f"prankshell-{VERSION}.tar.gz")) as tar:
                # Python's own check of the names, where it has one.
                safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
                tar.extractall(folder, **safe)
            top = os.path.join(folder, f"prankshell-{VERSION}")
            build = os.path.join(folder, "build")
            run("cmake", "--preset", "test", "-B", build, cwd=top)
            run("cmake", "--build", build, "--target", "unit_tests")
            said = run(os.path.join(build, "tests", "unit_tests"))
            self.assertIn("[  PASSED  ]", said)
            self.assertNotIn("FAILED", said)


if __name__ == "__main__":
    words = harness.command_line("make SOURCE TREE VERSION | again SOURCE TREE FIRST-TREE"
                                 " | source TREE VERSION")
    what = words.pop(0)
    if what == "make":
        SOURCE, TREE, VERSION = words
        make_dist(TREE)
        tests = ["Downloads", "Uncommitted"]
    elif what == "again":
        SOURCE, TREE, FIRST = words
        tests = "Again"
    else:
        TREE, VERSION = words
        tests = "Source"
    unittest.main(defaultTest=tests, verbosity=2)
