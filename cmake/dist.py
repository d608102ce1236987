"""Makes every download of a release in one folder, the same bytes on every
run from the same commit: the static Linux programs for x86-64 and ARM64, the
Windows program in a zip, the web page, the Debian package, the source
tarball, and their SHA-256 sums.

Each is built in a tree of its own from the presets, with SOURCE_DATE_EPOCH
taken from the last commit; archives have sorted names, fixed owners and
times, and gzip leaves out names and times.

Usage: dist.py SOURCE-DIR TREES-DIR OUT-DIR VERSION
"""
import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import time
import zipfile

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


def main():
    source, trees, out = map(os.path.abspath, sys.argv[1:4])
    version = sys.argv[4]
    epoch = int(subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                               check=True, capture_output=True, text=True).stdout)
    env = {**os.environ, "SOURCE_DATE_EPOCH": str(epoch)}
    for preset in ("linux-x86_64", "linux-arm64", "windows", "web", "package"):
        build(source, os.path.join(trees, preset), "--preset", preset, env=env)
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

    sums = []
    for file in sorted(os.listdir(out)):
        with open(os.path.join(out, file), "rb") as f:
            sums.append(f"{hashlib.sha256(f.read()).hexdigest()}  {file}\n")
    with open(os.path.join(out, "SHA256SUMS"), "w") as f:
        f.writelines(sums)
    print(f"dist: {len(sums)} files in {out}")


if __name__ == "__main__":
    main()
