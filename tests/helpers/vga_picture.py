"""The program's own picture of the PC's text screen on a UEFI display, read
back from a screendump: where its 80 by 25 cells stand, and what each holds.

The cells are laid out as the program must lay them: each the height's 25th,
and the 80th of the width that the height gives at 4:3, or on a display
narrower than that, of the width itself and 3:4 of it, and at most the
cells of a display 4,800 rows high; centred, the rest black. The glyph is
the VGA's 9 by 16, its ninth column the eighth again for C0h to DFh and
blank for the rest, stretched over the cell: a pixel takes the share of its
area that lit glyph pixels cover, in 144ths (the pixel cut 9 by 16 against
the glyph's columns and rows), and that share of the way from the cell's
background colour to its foreground, each channel rounded. Each cell is
read by matching its pixels with every glyph drawn so, in the colours it
shows; the cursor is the VGA's underscore, glyph rows 13 and 14 lit.
"""
import os
import sys

COLUMNS, ROWS = 80, 25
CURSOR_ROWS = (13, 14)
# The VGA's 16 text colours, by attribute nibble, as RGB.
PALETTE = [bytes.fromhex(c) for c in (
    "000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA "
    "555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF").split()]
# The characters each byte shows, as the page and the program have them.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "src", "console"))
from code_page import code_page  # noqa: E402


MAX_CELL_HEIGHT = 192
FULL = 9 * 16


def layout(width, height):
    """(left, top, cell width, cell height) on a display of width by height."""
    tall = height
    if tall * 4 // 3 // COLUMNS * COLUMNS > width:
        tall = width * 3 // 4
    tall = min(tall, MAX_CELL_HEIGHT * ROWS)
    across, down = tall * 4 // 3 // COLUMNS, tall // ROWS
    return (width - across * COLUMNS) // 2, (height - down * ROWS) // 2, across, down


def overlaps(pixels, lines):
    """For each of a cell's pixels along one side, the glyph's lines (of
    the lines across it) it meets and by how much, in parts: the pixel
    spanning `lines` parts, each glyph line `pixels` parts."""
    out = []
    for p in range(pixels):
        start, end = p * lines, (p + 1) * lines
        out.append([(g, min(end, (g + 1) * pixels) - max(start, g * pixels))
                    for g in range(lines)
                    if g * pixels < end and (g + 1) * pixels > start])
    return out


def mix(back, fore, share):
    """The colour share 144ths of the way from back to fore."""
    return bytes((b * (FULL - share) + f * share + FULL // 2) // FULL for b, f in zip(back, fore))


def mixes(fore, back):
    """Every colour a cell in these colours (attribute nibbles) can show."""
    return {mix(PALETTE[back], PALETTE[fore], k) for k in range(FULL + 1)}


class Cell:
    """What one cell shows: its byte, colours (attribute nibbles) and
    whether the cursor is drawn in it; byte None if no glyph matches."""

    def __init__(self, byte, fore, back, cursor):
        self.byte, self.fore, self.back, self.cursor = byte, fore, back, cursor

    def char(self, chars):
        return "?" if self.byte is None else chars[self.byte]


class Reader:
    """Reads pictures of one size, given the font's 4,096 bytes."""

    def __init__(self, font, width, height):
        self.font, self.width, self.height = font, width, height
        self.left, self.top, self.across, self.down = layout(width, height)
        self.chars = code_page()
        self.across_parts = overlaps(self.across, 9)
        self.down_parts = overlaps(self.down, 16)
        # For each pair of colours met so far: each cell's pixels, with and
        # without the cursor, to what it shows.
        self.known = {}
        self.shares = {}

    def lit(self, byte, cursor):
        """The glyph's 16 rows of 9 booleans."""
        rows = []
        for g in range(16):
            bits = self.font[byte * 16 + g] << 1
            if 0xC0 <= byte <= 0xDF:
                bits |= bits >> 1 & 1
            if cursor and g in CURSOR_ROWS:
                bits = 0x1FF
            rows.append([bool(bits & 0x100 >> c) for c in range(9)])
        return rows

    def glyph(self, byte, cursor):
        """The cell's pixels as rows of shares, in 144ths, of the
        foreground."""
        key = (byte, cursor)
        if key not in self.shares:
            lit = self.lit(byte, cursor)
            rows = []
            for down in self.down_parts:
                column = [sum(part for g, part in down if lit[g][c]) for c in range(9)]
                rows.append([sum(part * column[c] for c, part in across)
                             for across in self.across_parts])
            self.shares[key] = rows
        return self.shares[key]

    def learn(self, fore, back):
        table = self.known.setdefault((fore, back), {})
        if table:
            return
        ramp = [mix(PALETTE[back], PALETTE[fore], k) for k in range(FULL + 1)]
        # The blank first, so that it stands for the other bytes drawn alike.
        for byte in [0x20] + [n for n in range(256) if n != 0x20]:
            for cursor in (False, True):
                pixels = b"".join(ramp[k] for row in self.glyph(byte, cursor) for k in row)
                table.setdefault(pixels, Cell(byte, fore, back, cursor))

    def cell_pixels(self, pixels, row, column):
        stride = self.width * 3
        x = (self.left + column * self.across) * 3
        y = self.top + row * self.down
        return b"".join(pixels[(y + dy) * stride + x:(y + dy) * stride + x + self.across * 3]
                        for dy in range(self.down))

    def read(self, pixels):
        """The 25 rows of cells, and whether any pixel outside them is lit."""
        rows = [[self.read_cell(self.cell_pixels(pixels, r, c)) for c in range(COLUMNS)]
                for r in range(ROWS)]
        return rows, self.outside_lit(pixels)

    def read_cell(self, cell):
        for table in self.known.values():
            if cell in table:
                return table[cell]
        colours = {cell[i:i + 3] for i in range(0, len(cell), 3)}
        # Only pairs whose mixes make every colour the cell shows: the
        # program's grey on black first; a cell of one colour is a blank in
        # it, or a glyph that lights it all.
        ramps = {}

        def makes(pair):
            if pair not in ramps:
                ramps[pair] = mixes(*pair)
            return colours <= ramps[pair]
        pure = sorted(PALETTE.index(c) for c in colours if c in PALETTE)
        pairs = [(7, 0)] + [(f, b) for b in pure for f in range(16) if f != b] \
            + [(7, n) for n in pure] + [(n, 0) for n in pure]
        for pair in pairs:
            if not makes(pair):
                continue
            self.learn(*pair)
            if cell in self.known[pair]:
                return self.known[pair][cell]
        return Cell(None, None, None, False)

    def outside_lit(self, pixels):
        stride, black = self.width * 3, b"\0"
        right = self.left + self.across * COLUMNS
        bottom = self.top + self.down * ROWS
        for y in range(self.height):
            line = pixels[y * stride:(y + 1) * stride]
            if y < self.top or y >= bottom:
                if line.count(black) != stride:
                    return True
            elif line[:self.left * 3].count(black) != self.left * 3 \
                    or line[right * 3:].count(black) != stride - right * 3:
                return True
        return False

    def text(self, rows):
        """The rows as text, as the native program's rows stand in tmux."""
        return ["".join(cell.char(self.chars) for cell in row).rstrip() for row in rows]
