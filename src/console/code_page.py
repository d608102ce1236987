"""Code page 437: the character a PC's text screen shows for each byte, as
cp437.txt beside this file holds them, in eight lines of 32 (byte 0 a
blank, FFh a no-break space). The one reader of that file, for the page
(make_page.py), the VGA's glyphs (make_vga_font.py) and the tests that read
pictures; run, it writes the same table for the UEFI program, which gives
the firmware's text console each byte as its character.

Usage: code_page.py OUT.h
"""
import os
import sys

FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cp437.txt")


def code_page(path=FILE):
    """The 256 characters, in the order of their bytes."""
    with open(path, encoding="utf-8") as f:
        chars = "".join(f.read().split("\n")[:8])
    if len(chars) != 256:
        sys.exit(f"{path}: {len(chars)} characters in its first eight lines, not 256")
    return chars


def main():
    out, = sys.argv[1:]
    chars = code_page()
    # A firmware's text console takes UCS-2: one 16-bit unit a character.
    wide = [c for c in chars if ord(c) > 0xFFFF]
    if wide:
        sys.exit(f"{FILE}: {wide} outside UCS-2")
    rows = ["    " + ", ".join(f"0x{ord(c):04X}" for c in chars[i:i + 8]) + ",\n"
            for i in range(0, 256, 8)]
    with open(out, "w") as f:
        f.write("// Made by code_page.py from cp437.txt.\n#pragma once\n\n"
                "// The characters code page 437 gives to each byte: what a PC's text screen\n"
                "// shows for it. Byte 0 is a blank.\n"
                "constexpr char16_t CP437[256] = {\n" + "".join(rows) + "};\n")


if __name__ == "__main__":
    main()
