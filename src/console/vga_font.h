// For UEFI, which draws its own text: the VGA's 9 by 16 glyphs of code
// page 437, the page's font (Px IBM VGA9, by VileR, CC BY-SA 4.0), cut into
// bytes at build time by make_vga_font.py.
#pragma once

// Each character's 16 rows, top first; a row's left column in the high bit.
// The ninth column is not held: see ninth_column_repeats().
extern const unsigned char vga_font[256][16];

// As the VGA draws the ninth column: the eighth again for the line-drawing
// characters C0h to DFh, so that their lines join across cells; blank for
// the rest.
constexpr bool ninth_column_repeats(unsigned char c)
{
    return c >= 0xC0 && c <= 0xDF;
}
