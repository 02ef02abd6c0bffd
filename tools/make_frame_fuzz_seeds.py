#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_morph_frame from data/sample.gri: the grid
pair (968 bytes: left grid then right grid, 121 points column by column, x
then y as signed 16-bit little-endian values) followed by one byte that the
target turns into the frame weight (byte / 255).  One seed is the sample as
it stands; in the other, inner points are dragged across their neighbours
and off the photographs."""
import os
import struct
import sys

source = os.path.join(os.path.dirname(__file__), "..", "data", "sample.gri")
folder = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/fuzz_morph_frame"
os.makedirs(folder, exist_ok=True)
with open(source, "rb") as f:
    grids = bytearray(f.read(968))
with open(os.path.join(folder, "sample.gri"), "wb") as out:
    out.write(bytes(grids) + bytes([128]))
# (grid, point index) -> new (x, y); the right grid starts at byte 484.
for (grid, index), point in {(0, 60): (200, 150), (0, 61): (100, 10),
                             (1, 60): (420, 30), (1, 62): (700, -40)}.items():
    struct.pack_into("<hh", grids, grid * 484 + index * 4, *point)
with open(os.path.join(folder, "folded.gri"), "wb") as out:
    out.write(bytes(grids) + bytes([77]))
