#!/usr/bin/env python3
"""Writes valdor's three font files, data/fnt/{italics,thin,bigserif}.fnt,
4096 bytes each (256 glyphs x 16 rows, bit 7 leftmost), from the VGA glyphs:
bigserif is the VGA set as it is, italics leans it to the right, thin keeps
one pixel of every two-pixel stroke."""
import os
import sys

from vga_font import load_vga_glyphs

# Box-drawing and block characters must still join their neighbours.
UNCHANGED = range(176, 224)


def slant(row, lean):
    # Top rows move right most; the base line (rows 10..13) stays put.
    return min(lean, 2 if row < 6 else 1 if row < 10 else 0)


def italic_glyph(glyph):
    # One lean for the whole glyph, the largest that lets no ink fall off the
    # cell: narrowing single rows instead would bend the strokes (a K whose
    # arms shift less than its middle reads as an X).
    lean = 2
    while lean and any(b & ((1 << slant(r, lean)) - 1) for r, b in enumerate(glyph)):
        lean -= 1
    return bytes(b >> slant(r, lean) for r, b in enumerate(glyph))


def thin_row(byte):
    out = byte
    bit = 7
    while bit >= 0:
        if not byte & (1 << bit):
            bit -= 1
            continue
        run = 0
        while bit - run >= 0 and byte & (1 << (bit - run)):
            run += 1
        if run == 2:  # a vertical stroke: keep its left pixel
            out &= ~(1 << (bit - 1))
        bit -= run
    return out


def make(glyphs, glyph_fn):
    out = bytearray()
    for code, glyph in enumerate(glyphs):
        out += glyph if code in UNCHANGED else glyph_fn(glyph)
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, "data", "fnt")
    os.makedirs(target, exist_ok=True)
    glyphs = load_vga_glyphs(*sys.argv[1:2])
    fonts = {
        "bigserif.fnt": b"".join(glyphs),
        "italics.fnt": make(glyphs, italic_glyph),
        "thin.fnt": make(glyphs, lambda glyph: bytes(thin_row(b) for b in glyph)),
    }
    for name, data in fonts.items():
        assert len(data) == 4096
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
