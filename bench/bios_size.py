"""Where the bytes of the BIOS program go, read as dos_size.py reads the DOS
program's: each function and object from the linker's map, with the source
file that defines it; then the file itself, sector 0 (the boot code against
its 440 bytes, the zeros kept for the disk signature and partition table,
the boot signature) and the program's sectors after it against their budget
of 16 KiB, the last sector's filling included; and the segment the program
runs in (image, .bss, and the stack above them). With --check, exits 1 if
the boot code or the program is over its budget, or the file is not laid
out as a disk's start must be.

With --network, the file is the network boot file, which a PXE ROM loads
whole: the same layout, and the whole file, sector 0 too, against its own
16 KiB.

Usage: bios_size.py prankshell-bios.bin MAP OBJECTS-FOLDER LLVM-NM [--network] [--check]
"""
import os
import re
import sys

# No .pyc beside the sources: the tests keep the checkout as it was.
sys.dont_write_bytecode = True
import dos_size  # noqa: E402

BOOT_BUDGET = 440
BUDGET = 16384
NETWORK_BUDGET = 16384
SECTOR = 512
SEGMENT = 0x10000


def symbol_at(layout, name):
    found = re.search(r"^\s+([0-9a-f]+)\s+[0-9a-f]+\s+\S+\s+\d+\s+" + re.escape(name) + r"\b",
                      layout, re.M)
    return int(found.group(1), 16)


def main():
    check, network = "--check" in sys.argv, "--network" in sys.argv
    program, map_file, folder, nm = [a for a in sys.argv[1:] if a not in ("--check", "--network")]
    home = dos_size.symbol_homes(folder, nm)
    home["start"] = "bios_start.cpp"
    with open(map_file) as f:
        layout = f.read()
    sections = ("boot", "text", "rodata", "data", "init_array", "bss")
    rows = []
    for size, section, where, what in dos_size.section_rows(layout, home, sections):
        if section == ".boot":
            where, what = "bios_start.cpp", "boot code"
        elif section == ".init_array":
            where, what = "(linker)", "static constructors to run"
        elif section == ".text" and what == "startup":
            where, what = "(compiler)", "static constructors"
        elif re.fullmatch(r"_Z\S+\.\d+", what):
            # An object the optimiser split into its members, one each.
            base, part = what.rsplit(".", 1)
            what = f"{dos_size.demangled(base)}, member {part}"
        rows.append((size, section, where, what))
    dos_size.print_rows(rows, ["." + s for s in sections])

    with open(program, "rb") as f:
        image = f.read()
    boot = symbol_at(layout, "__boot_end")
    load_end = symbol_at(layout, "__load_end")
    bss_start = symbol_at(layout, "__bss_start")
    bss_end = symbol_at(layout, "__bss_end")
    loaded = sum(r[0] for r in rows if r[1] not in (".boot", ".bss"))
    program_bytes = len(image) - SECTOR
    print(f"sector 0: boot code {boot} bytes of {BOOT_BUDGET}, "
          f"{SECTOR - 2 - boot} zeros and the boot signature")
    print(f"program: {program_bytes} bytes in {program_bytes // SECTOR} sectors, budget {BUDGET}: "
          f"{loaded} of code and data, {program_bytes - loaded} of alignment and filling"
          + ("  OVER" if program_bytes > BUDGET else ""))
    print(f"{os.path.basename(program)}: {len(image)} bytes"
          + (f", budget {NETWORK_BUDGET} for the network boot file"
             + ("  OVER" if len(image) > NETWORK_BUDGET else "") if network else ""))
    print(f"segment 07C0h: image to {load_end:X}h, .bss {bss_end - bss_start} bytes to "
          f"{bss_end:X}h, stack {SEGMENT - bss_end} bytes to the top")

    failed = []
    if boot > BOOT_BUDGET:
        failed.append(f"the boot code is {boot} bytes, over {BOOT_BUDGET}")
    if program_bytes > BUDGET:
        failed.append(f"the program is {program_bytes} bytes, over {BUDGET}")
    if network and len(image) > NETWORK_BUDGET:
        failed.append(f"the network boot file is {len(image)} bytes, over {NETWORK_BUDGET}")
    if len(image) % SECTOR or len(image) != load_end:
        failed.append(f"the file is {len(image)} bytes, not the {load_end} of whole sectors laid out")
    if any(image[boot:SECTOR - 2]) or image[SECTOR - 2:SECTOR] != b"\x55\xaa":
        failed.append("sector 0 is not the boot code, zeros and 55h AAh")
    for reason in failed:
        print(reason)
    return 1 if check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
