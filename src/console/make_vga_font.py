"""Cuts the VGA's 9 by 16 glyphs for code page 437's 256 characters out of
Px IBM VGA9, the font the page shows, into a table of bytes for the bare
PC's own drawing: 16 rows a character, one byte a row, the left column in
the high bit.

The font draws each pixel as a square of 100 by 100 units, a cell 900 wide
and 1600 high from 400 below the baseline; a pixel is lit where its centre
is inside the outline. The ninth column is not kept: the VGA makes it from
the eighth for the line-drawing characters C0h to DFh and leaves it blank for
the rest, and this font draws it so, which is checked here.

Usage: make_vga_font.py FONT CP437.txt OUT.cpp OUT.bin
OUT.bin holds the same 4,096 bytes, for the tests that read pictures.
"""
import sys

from fontTools.pens.pointInsidePen import PointInsidePen
from fontTools.ttLib import TTFont

# No .pyc in the checkout.
sys.dont_write_bytecode = True
from code_page import code_page  # noqa: E402

COLUMNS, ROWS, UNIT, TOP = 9, 16, 100, 1200


def glyph(glyphs, name):
    """The glyph's pixels, as rows of booleans."""
    def lit(x, y):
        pen = PointInsidePen(glyphs, (x * UNIT + UNIT // 2, TOP - y * UNIT - UNIT // 2))
        glyphs[name].draw(pen)
        return pen.getResult()
    return [[lit(x, y) for x in range(COLUMNS)] for y in range(ROWS)]


def main():
    font_path, cp437, out_cpp, out_bin = sys.argv[1:]
    font = TTFont(font_path)
    if font["head"].unitsPerEm != ROWS * UNIT:
        sys.exit(f"{font_path}: {font['head'].unitsPerEm} units to the em, not {ROWS * UNIT}")
    cmap, glyphs = font.getBestCmap(), font.getGlyphSet()
    table = bytearray()
    for byte, char in enumerate(code_page(cp437)):
        name = cmap.get(ord(char))
        if name is None or font["hmtx"][name][0] != COLUMNS * UNIT:
            sys.exit(f"{font_path}: no glyph {COLUMNS} pixels wide for U+{ord(char):04X}")
        pixels = glyph(glyphs, name)
        for y, row in enumerate(pixels):
            ninth = row[7] if 0xC0 <= byte <= 0xDF else False
            if row[8] != ninth:
                sys.exit(f"{font_path}: character {byte:02X}h, row {y}: the ninth column is"
                         " not the VGA's")
            table.append(sum(128 >> x for x in range(8) if row[x]))
    rows = [", ".join(f"0x{b:02X}" for b in table[i:i + ROWS]) for i in range(0, len(table), ROWS)]
    with open(out_cpp, "w") as f:
        f.write("// Made by make_vga_font.py from Px IBM VGA9: the VGA's glyphs.\n"
                '#include "vga_font.h"\n\n'
                "const unsigned char vga_font[256][16] = {\n"
                + "".join(f"    {{{row}}},\n" for row in rows) + "};\n")
    with open(out_bin, "wb") as f:
        f.write(table)


if __name__ == "__main__":
    main()
