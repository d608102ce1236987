"""FAT volumes, made by the tools built for them: dosfstools' mkfs.fat lays
the volume out, mtools labels it and puts the folders and files in. The
same bytes on every run from the same inputs and the same versions of the
tools (the dist's .buildinfo lists them):

- mkfs.fat --invariant takes no random or clock value, and -i gives the
  volume ID;
- mtools dates every entry it writes at SOURCE_DATE_EPOCH, which it takes
  as its clock; a file's date is also its own, set here and kept by -m;
- FAT dates are local times, so the tools run in UTC; and in the C locale,
  with no setting of the caller's own (mtools reads ~/.mtoolsrc and
  MTOOLS_* variables, which could change the names it writes).

Names are upper case and 8.3, so that mtools writes no long name for them.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SECTOR = 512
VOLUME_ID = "19960C3A"
LABEL = "PRANKSHELL"
# The days FAT can date: 1980-01-01 to 2107-12-31 23:59:58.
FAT_EPOCH_START, FAT_EPOCH_END = 315532800, 4354819198


def refuse(why):
    sys.exit(f"fat: {why}")


def tool(name):
    """A tool by its name; mkfs.fat stands in /usr/sbin, which a user's
    PATH leaves out."""
    found = shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")
    if not found:
        refuse(f"{name} not found: install dosfstools and mtools")
    return found


def run(command, env):
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    if done.returncode:
        refuse(f"{' '.join(command)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")


def fat_volume(sectors, files, epoch, fat_bits, options=()):
    """A volume of sectors (an even number) holding files, {path: bytes}
    with paths such as EFI/BOOT/BOOTX64.EFI, its folders made for them;
    every date at epoch, in UTC, within the days FAT can date. options go
    to mkfs.fat as they are."""
    if sectors % 2:
        refuse(f"{sectors} sectors: mkfs.fat counts in KiB")
    epoch = min(max(epoch, FAT_EPOCH_START), FAT_EPOCH_END)
    with tempfile.TemporaryDirectory() as folder:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "TZ": "UTC",
               "LC_ALL": "C", "SOURCE_DATE_EPOCH": str(epoch)}
        volume = os.path.join(folder, "volume")
        run([tool("mkfs.fat"), "--invariant", "-i", VOLUME_ID, "-F", str(fat_bits), *options,
             "-C", volume, str(sectors // 2)], env)
        run([tool("mlabel"), "-i", volume, f"::{LABEL}"], env)
        folders = set()
        for path in files:
            if not re.fullmatch(r"([A-Z0-9_]{1,8}/)*[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?", path):
                refuse(f"{path}: not upper-case 8.3 names")
            parts = path.split("/")[:-1]
            folders |= {"/".join(parts[:n]) for n in range(1, len(parts) + 1)}
        # Each folder after its parent, as sorted names come.
        if folders:
            run([tool("mmd"), "-i", volume, *(f"::/{f}" for f in sorted(folders))], env)
        for number, (path, data) in enumerate(sorted(files.items())):
            source = os.path.join(folder, str(number))
            with open(source, "wb") as f:
                f.write(data)
            os.utime(source, (epoch, epoch))
            run([tool("mcopy"), "-m", "-i", volume, source, f"::/{path}"], env)
        with open(volume, "rb") as f:
            return f.read()
