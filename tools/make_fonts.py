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


def italic_row(byte, row):
    # Top rows move right most; the base line (rows 10..13) stays put.  A row
    # never moves further than its free right-hand columns allow, so no ink
    # falls off the cell.
    shift = 2 if row < 6 else 1 if row < 10 else 0
    while shift and byte & ((1 << shift) - 1):
        shift -= 1
    return byte >> shift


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


def make(glyphs, row_fn):
    out = bytearray()
    for code, glyph in enumerate(glyphs):
        if code in UNCHANGED:
            out += glyph
        else:
            out += bytes(row_fn(b, r) for r, b in enumerate(glyph))
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, "data", "fnt")
    os.makedirs(target, exist_ok=True)
    glyphs = load_vga_glyphs(*sys.argv[1:2])
    fonts = {
        "bigserif.fnt": b"".join(glyphs),
        "italics.fnt": make(glyphs, italic_row),
        "thin.fnt": make(glyphs, lambda b, r: thin_row(b)),
    }
    for name, data in fonts.items():
        assert len(data) == 4096
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
