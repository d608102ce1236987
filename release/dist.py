"""Makes every download of a release in one folder, the same bytes on every
run from the same commit: the static Linux programs for x86-64 and ARM64, the
Windows program in a zip, the DOS program, the web page, the USB image and
the CD image for a bare PC (BIOS and UEFI), the UEFI program alone for a
network boot, the Debian package, the source tarball, and their SHA-256
sums.

Each is built in a tree of its own from the presets, with SOURCE_DATE_EPOCH
taken from the last commit; archives have sorted names, fixed owners and
times, and gzip leaves out names and times. Nothing of the builder's own
setting reaches the builds: they run with umask 022, the C.UTF-8 locale,
UTC, and no build-flag variable (CXXFLAGS and the like). What the bytes
still depend on, the commit and the versions of the tools and libraries,
is written down beside them in a .buildinfo file.

A release is made from what is committed: a tree with changes to tracked
files is refused, unless --uncommitted is given, as the tests do.

Usage: dist.py SOURCE-DIR TREES-DIR OUT-DIR VERSION [--uncommitted]
"""
import glob
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

# The images are made by the same code as the tests boot; no .pyc in the
# checkout.
sys.dont_write_bytecode = True
import fat  # noqa: E402
import images  # noqa: E402
import usb_image  # noqa: E402

WINDOWS_README = """prankshell {version} for 64-bit Windows

A practical joke: the command prompt of an old PC disk operating system,
which answers what is typed with jokes until EXIT.

Run prankshell.exe in a console window (cmd or PowerShell), or double-click
it. It needs nothing else: no installation, no DLL beyond Windows' own.
Ctrl-Z and Enter end it too.

Copyright 2026 the prankshell developers, under the MIT licence.
"""


def run(*command, **how):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, check=True, **how)


def build(source, tree, *configure, env):
    """A preset's tree, configured in tree instead of where the preset puts it."""
    run("cmake", *configure, "-B", tree, cwd=source, env=env)
    run("cmake", "--build", tree, env=env)


def fixed_zip(path, members, epoch):
    """A zip of (name, bytes, mode) members, sorted, every entry dated at
    epoch (UTC), as from a Unix host."""
    when = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, mode in sorted(members):
            entry = zipfile.ZipInfo(name, date_time=when)
            entry.create_system = 3
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data, compresslevel=9)


def source_tarball(source, path, version):
    """The committed tree, as git archive gives it: sorted, owned by root,
    dated at the commit."""
    tar = subprocess.run(["git", "-C", source, "archive", "--format=tar",
                          f"--prefix=prankshell-{version}/", "HEAD"],
                         check=True, capture_output=True).stdout
    with open(path, "wb") as f:
        with gzip.GzipFile(fileobj=f, mode="wb", compresslevel=9, mtime=0, filename="") as z:
            z.write(tar)


def compiler_settings(tree):
    """What CMake found of the tree's compiler: its CMAKE_* settings."""
    found = {}
    for path in glob.glob(os.path.join(tree, "CMakeFiles", "*", "CMakeCXXCompiler.cmake")):
        with open(path) as f:
            found.update(re.findall(r'^set\((CMAKE_\w+) "([^"]*)"\)$', f.read(), re.M))
    return found


def cached(tree):
    with open(os.path.join(tree, "CMakeCache.txt")) as f:
        return dict(re.findall(r"^(\w+):[A-Z]+=(.*)$", f.read(), re.M))


def asked(command):
    done = subprocess.run(command, capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def files_used(tree):
    """The files that a tree's build read: the compiler, and the programs
    and libraries its driver runs and links; the archiver, linker and
    build tools CMake found; every header the objects were made from, as
    ninja recorded them; for Emscripten, the LLVM, Binaryen and node it is
    set up with; the page's font, and the Python that cut it down."""
    settings, cache = compiler_settings(tree), cached(tree)
    compiler = settings.get("CMAKE_CXX_COMPILER", "")
    used = [compiler, cache.get("CMAKE_COMMAND", ""), cache.get("CMAKE_MAKE_PROGRAM", ""),
            cache.get("PRANKSHELL_FONT", "")]
    python = cache.get("PRANKSHELL_PAGE_PYTHON")
    if python:
        used += [python, *asked([python, "-c", "import brotli, fontTools; "
                                 "print(brotli.__file__); print(fontTools.__file__)"]).split()]
    used += [settings.get(name, "") or cache.get(name, "")
             for name in ("CMAKE_AR", "CMAKE_RANLIB", "CMAKE_LINKER", "CMAKE_CXX_COMPILER_AR",
                          "CMAKE_CXX_COMPILER_RANLIB", "CMAKE_OBJCOPY", "CMAKE_STRIP")]
    if compiler.endswith("em++"):
        em_config = os.path.join(os.path.dirname(compiler), "em-config")
        llvm, binaryen = asked([em_config, "LLVM_ROOT"]), asked([em_config, "BINARYEN_ROOT"])
        node = re.findall(r"'([^']+)'", asked([em_config, "NODE_JS"]))
        used += [os.path.join(llvm, "clang"), os.path.join(llvm, "wasm-ld"),
                 os.path.join(binaryen, "bin", "wasm-opt"), *node[:1]]
    else:
        # The driver's own parts, and what it links by default.
        used += [asked([compiler, f"-print-prog-name={p}"])
                 for p in ("cc1plus", "as", "ld", "collect2", "ld.lld", "lto-wrapper")]
        used += [asked([compiler, f"-print-file-name={f}"])
                 for f in ("libc.a", "libstdc++.a", "libgcc.a", "libgcc_eh.a", "rcrt1.o",
                           "crtbeginS.o", "crt2.o", "libkernel32.a", "libmsvcrt.a",
                           "libpthread.a")]
    deps = subprocess.run(["ninja", "-C", tree, "-t", "deps"], capture_output=True, text=True,
                          check=True).stdout
    used += re.findall(r"^    (/\S+)$", deps, re.M)
    return {os.path.normpath(path) for path in used if os.path.isabs(path)}


def owners(paths):
    """The Debian packages that own paths, each asked as given and as it
    really is after links; with merged /usr, dpkg may know a file under /bin
    or /lib by that name only."""
    names = set()
    for path in paths:
        for one in {path, os.path.realpath(path)}:
            names.add(one)
            merged = re.match(r"/usr(/(?:s?bin|lib\w*)/.*)", one)
            if merged:
                names.add(merged.group(1))
    listed = subprocess.run(["dpkg-query", "-S", *sorted(names)], capture_output=True,
                            text=True).stdout
    found = set()
    for line in listed.splitlines():
        if ": " in line and not line.startswith("diversion "):
            found.update(p.strip() for p in line.split(": ", 1)[0].split(","))
    return found


def buildinfo(source, trees, version, epoch):
    """What the same bytes depend on, as a text: the commit and its time, the
    machine, and the Debian package and version of each tool and library
    that the builds used, with the Python that makes the archives, git for the
    tarball and dpkg's tools for the package."""
    commit = subprocess.run(["git", "-C", source, "rev-parse", "HEAD"], check=True,
                            capture_output=True, text=True).stdout.strip()
    used = set()
    for tree in sorted(glob.glob(os.path.join(trees, "*"))):
        used |= files_used(tree)
    used |= {sys.executable, shutil.which("git") or "", shutil.which("dpkg-shlibdeps") or ""}
    # What makes the images: dosfstools, mtools (mcopy and the rest are
    # mtools itself, by other names) and xorriso.
    used |= {fat.tool("mkfs.fat"), fat.tool("mtools"), shutil.which("xorriso") or ""}
    listed = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}${Package}:"
                             "${Architecture} ${Version}\n", *sorted(owners(used))],
                            capture_output=True, text=True).stdout
    packages = sorted(line[3:] for line in listed.splitlines() if line.startswith("ii "))
    machine = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                             text=True).stdout.strip()
    return (f"Source: prankshell\nVersion: {version}\nCommit: {commit}\n"
            f"Source-Date-Epoch: {epoch}\nBuild-Architecture: {machine}\n"
            "Build-Environment: umask 022, LC_ALL=C.UTF-8, TZ=UTC, no build-flag variables\n"
            "Installed-Build-Depends:\n" + "".join(f" {p}\n" for p in packages))


def refuse(why):
    print(f"dist: {why}", file=sys.stderr)
    sys.exit(1)


def main():
    uncommitted = "--uncommitted" in sys.argv[5:]
    source, trees, out = map(os.path.abspath, sys.argv[1:4])
    version = sys.argv[4]
    if not os.path.exists(os.path.join(source, ".git")):
        refuse(f"{source} is not a git checkout: a release is made from a commit")
    changed = subprocess.run(["git", "-C", source, "status", "--porcelain",
                              "--untracked-files=no"], check=True, capture_output=True,
                             text=True).stdout
    if changed and not uncommitted:
        refuse("the checkout has uncommitted changes to tracked files, which would go into "
               "the programs but not into the source tarball; commit or stash them first:\n"
               + changed)
    epoch = int(subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                               check=True, capture_output=True, text=True).stdout)
    # Only what the tools need to be found and to run.
    env = {name: os.environ[name] for name in ("PATH", "HOME", "TMPDIR") if name in os.environ}
    env.update(LC_ALL="C.UTF-8", TZ="UTC", SOURCE_DATE_EPOCH=str(epoch))
    os.umask(0o022)
    for preset in ("linux-x86_64", "linux-arm64", "windows", "dos", "web", "package",
                   *(tree for tree, _ in images.EFI_PROGRAMS)):
        build(source, os.path.join(trees, preset), "--preset", preset, env=env)
    # The BIOS tree's own tests are not wanted for a release.
    build(source, os.path.join(trees, images.BIOS_TREE), "--preset", images.BIOS_TREE,
          "-DBUILD_TESTING=OFF", env=env)
    package = os.path.join(trees, "package")
    run("cpack", "-G", "DEB", "--config", os.path.join(package, "CPackConfig.cmake"),
        "-B", package, cwd=package, env=env)

    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    name = f"prankshell-{version}"
    for tree, built, given in (("linux-x86_64", "prankshell", f"{name}-linux-x86_64"),
                               ("linux-arm64", "prankshell", f"{name}-linux-arm64"),
                               ("web", "prankshell.html", f"{name}.html"),
                               # A PC's network boot by BIOS loads it whole.
                               (images.BIOS_TREE, "prankshell-bios-pxe.bin",
                                f"{name}-bios-pxe.bin"),
                               # DOS's name for it, eight letters and three.
                               ("dos", "PRANKSHL.COM", "PRANKSHL.COM"),
                               ("package", f"prankshell_{version}_amd64.deb",
                                f"prankshell_{version}_amd64.deb")):
        shutil.copyfile(os.path.join(trees, tree, built), os.path.join(out, given))
        os.chmod(os.path.join(out, given), 0o755 if tree.startswith("linux") else 0o644)
    with open(os.path.join(trees, "windows", "prankshell.exe"), "rb") as f:
        exe = f.read()
    readme = WINDOWS_README.format(version=version).replace("\n", "\r\n").encode()
    fixed_zip(os.path.join(out, f"{name}-windows-x86_64.zip"),
              [("prankshell.exe", exe, 0o755), ("README.txt", readme, 0o644)], epoch)
    source_tarball(source, os.path.join(out, f"{name}.tar.gz"), version)
    # The UEFI programs, on the stick and the CD, and each a download of its
    # own for a network boot.
    efis = images.make(trees, out, version, epoch, floppy=False)
    for file, data in efis.items():
        usb_image.write(os.path.join(out, file), data)
    with open(os.path.join(out, f"{name}.buildinfo"), "w") as f:
        f.write(buildinfo(source, trees, version, epoch))

    sums = []
    for file in sorted(os.listdir(out)):
        with open(os.path.join(out, file), "rb") as f:
            sums.append(f"{hashlib.sha256(f.read()).hexdigest()}  {file}\n")
    with open(os.path.join(out, "SHA256SUMS"), "w") as f:
        f.writelines(sums)
    print(f"dist: {len(sums)} files in {out}")


if __name__ == "__main__":
    main()
