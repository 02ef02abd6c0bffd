#!/usr/bin/env python3
"""Writes data/sample.gri: the two default lattices with a few inner points of
the left grid moved, so that meshswap and valdor have a grid worth turning
around.  Layout: left grid then right grid, 121 points column by column,
x then y as signed 16-bit little-endian values."""
import struct
import sys

def lattice(x_offset):
    points = []
    for i in range(11):
        x = 319 if i == 10 else 32 * i
        for j in range(11):
            y = 199 if j == 10 else 20 * j
            points.append([x + x_offset, y])
    return points

left, right = lattice(0), lattice(320)
for (i, j), (dx, dy) in {(4, 4): (6, 3), (5, 5): (-4, 5), (6, 4): (3, -2)}.items():
    left[i * 11 + j][0] += dx
    left[i * 11 + j][1] += dy

out = sys.argv[1] if len(sys.argv) > 1 else "data/sample.gri"
with open(out, "wb") as f:
    for x, y in left + right:
        f.write(struct.pack("<hh", x, y))
