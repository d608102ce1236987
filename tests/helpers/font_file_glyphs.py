"""The glyphs of Px IBM VGA9 as its file's outlines draw them, for
vga_font_test.cpp to hold the build's cut to: all nine columns of each of
code page 437's 256 characters, read by a path of this file's own, not
make_vga_font.py's. The outlines' points come from fontTools's glyf table;
the cell's size and top come from the font's metrics (the em, the ascent),
and a pixel is lit where the outlines wind around its centre (non-zero
rule), counted here.

Usage: font_file_glyphs.py FONT CP437.txt OUT.h
OUT.h holds font_file_glyphs[256][16], a row's left column in bit 8.
"""
import os
import sys

from fontTools.ttLib import TTFont

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "src", "console"))
from code_page import code_page  # noqa: E402

COLUMNS, ROWS = 9, 16


def winding(contours, x, y):
    """How many times the contours wind around (x, y)."""
    count = 0
    for points in contours:
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 <= y) != (y1 <= y):
                crossing = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if crossing > x:
                    count += 1 if y1 > y0 else -1
    return count


def rows_of(font, name):
    glyf = font["glyf"]
    glyph = glyf[name]
    contours = []
    if glyph.numberOfContours:
        coordinates, ends, flags = glyph.getCoordinates(glyf)
        if any(not flag & 1 for flag in flags):
            sys.exit(f"{name}: a curve, where this font has only squares")
        start = 0
        for end in ends:
            contours.append([tuple(p) for p in coordinates[start:end + 1]])
            start = end + 1
    pixel = font["head"].unitsPerEm / ROWS
    top = font["hhea"].ascent
    rows = []
    for y in range(ROWS):
        bits = 0
        for x in range(COLUMNS):
            if winding(contours, (x + 0.5) * pixel, top - (y + 0.5) * pixel):
                bits |= 1 << (COLUMNS - 1 - x)
        rows.append(bits)
    return rows


def main():
    font_path, cp437, out = sys.argv[1:]
    font = TTFont(font_path)
    cmap = font.getBestCmap()
    lines = []
    for byte, char in enumerate(code_page(cp437)):
        if ord(char) not in cmap:
            sys.exit(f"{font_path}: no glyph for U+{ord(char):04X}")
        rows = rows_of(font, cmap[ord(char)])
        lines.append("    {" + ", ".join(f"0x{r:03X}" for r in rows) + "},\n")
    with open(out, "w") as f:
        f.write("// Made by font_file_glyphs.py from Px IBM VGA9's outlines.\n#pragma once\n\n"
                "inline constexpr unsigned short font_file_glyphs[256][16] = {\n"
                + "".join(lines) + "};\n")


if __name__ == "__main__":
    main()
