#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_morph_frame: a grid pair (968 bytes: left
grid then right grid, 121 points column by column, x then y as signed 16-bit
little-endian values) followed by one byte that the target turns into the
frame weight (byte / 255).  One seed holds the default lattices, one a grid
pair with inner points dragged across their neighbours."""
import os
import struct
import sys


def lattice(x_offset):
    points = []
    for i in range(11):
        x = 319 if i == 10 else 32 * i
        for j in range(11):
            y = 199 if j == 10 else 20 * j
            points.append((x + x_offset, y))
    return points


def encode(left, right, weight_byte):
    grids = b"".join(struct.pack("<hh", *point) for point in left + right)
    return grids + bytes([weight_byte])


folder = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/fuzz_morph_frame"
os.makedirs(folder, exist_ok=True)
left, right = lattice(0), lattice(320)
with open(os.path.join(folder, "default.gri"), "wb") as out:
    out.write(encode(left, right, 128))
left[60], left[61], right[60] = (200, 150), (100, 10), (420, 30)
with open(os.path.join(folder, "folded.gri"), "wb") as out:
    out.write(encode(left, right, 77))
