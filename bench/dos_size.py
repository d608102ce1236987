"""Where the bytes of the DOS program go: each function and object, from
the linker's map (one section each), with the source file that defines it,
found by llvm-nm (the one of the clang that built them) in the objects (which, optimised at link time as one, hold
no code yet); the texts that the compiler pools; the sum of each section;
and the whole .COM against its budget of 8 KiB; and the memory the program
needs DOS to give it, from the layout's own sum (its PSP, image and .bss,
and the stack's reserve). With --check, exits 1 if the .COM is over its
budget or, given the README, if the README's "needs a 386 and N KiB of
free memory" is not that figure.

Usage: dos_size.py PRANKSHL.COM MAP OBJECTS-FOLDER LLVM-NM [--check] [--readme README]
"""
import glob
import os
import re
import subprocess
import sys

BUDGET = 8192


def demangled(symbol):
    done = subprocess.run(["c++filt", symbol], capture_output=True, text=True)
    return done.stdout.strip() or symbol


def symbol_homes(folder, nm):
    """The source file that defines each symbol of the program's objects."""
    objects = [obj for obj in glob.glob(os.path.join(folder, "**", "*.obj"), recursive=True)
               if os.sep + "prankshell" in obj]
    home = {}
    for obj in objects:
        listed = subprocess.run([nm, "--defined-only", "--format=just-symbols", obj],
                                capture_output=True, text=True, check=True).stdout
        name = os.path.basename(obj).removesuffix(".obj")
        for symbol in listed.split():
            home.setdefault(symbol, name)
    return home


def section_rows(layout, home, sections=("text", "rodata", "data", "bss")):
    """(bytes, section, from, what) for each input section of the map."""
    rows = []
    for line in layout.splitlines():
        found = re.match(r"\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)\s+\d+\s+\S+:\("
                         r"\.(" + "|".join(sections) + r")\.?(\S*)\)$", line)
        if found:
            size, section, symbol = found.groups()
            if re.match(r"str\d", symbol):
                where, what = "(pooled)", "texts"
            elif not symbol:
                where, what = "(merged)", "constants"
            else:
                where, what = home.get(symbol, "?"), demangled(symbol)
            rows.append((int(size, 16), "." + section, where, what))
    return rows


def print_rows(rows, sections=(".text", ".rodata", ".data", ".bss")):
    # Optimised as one unit, main and what it alone calls are inlined into
    # the start-up code's call of it: each function's size is what is left
    # of it, where it is left.
    print(f"{'bytes':>6} {'section':8} {'from':20} what")
    for size, section, where, what in sorted(rows, reverse=True):
        print(f"{size:6} {section:8} {where:20} {what[:60]}")
    for section in sections:
        print(f"{section}: {sum(r[0] for r in rows if r[1] == section)} bytes")


def main():
    check = "--check" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--check"]
    readme = None
    if "--readme" in args:
        at = args.index("--readme")
        readme = args[at + 1]
        del args[at:at + 2]
    program, map_file, folder, nm = args
    home = symbol_homes(folder, nm)
    home["start"] = "dos_runtime.cpp"
    with open(map_file) as f:
        layout = f.read()
    bss_end = int(re.search(r"^\s+([0-9a-f]+)\s+[0-9a-f]+\s+0\s+1\s+__bss_end = \.$", layout,
                            re.M).group(1), 16)
    reserve = int(re.search(r"__paragraphs_needed = \( __bss_end \+ (0x[0-9a-f]+) \+ 15 \) / 16",
                            layout).group(1), 16)
    needed = (bss_end + reserve + 15) // 16 * 16
    rows = section_rows(layout, home)
    print_rows(rows)
    total = os.path.getsize(program)
    print(f"{os.path.basename(program)}: {total} bytes, budget {BUDGET}"
          + ("  OVER" if total > BUDGET else ""))
    kib = -(-needed // 1024)
    print(f"memory needed: {needed} bytes ({kib} KiB): PSP, image and .bss to {bss_end:X}h, "
          f"and {reserve} bytes of stack")
    failed = total > BUDGET
    if readme:
        with open(readme) as f:
            said = re.findall(r"needs a 386 and (\d+) KiB of\s+free memory", f.read())
        if said != [str(kib)]:
            print(f"the README says it needs {said} KiB of free memory, not {kib}")
            failed = True
    return 1 if check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
