#!/usr/bin/python3
"""Renders the demo data: two 320 x 200 24-bit TGA "photographs" of two
different faces and a grid file whose points sit on the matching features.

    tools/make_samples.py [OUT_DIR]      (default: data)

writes OUT_DIR/photo1.tga, OUT_DIR/photo2.tga and OUT_DIR/sample.gri.

Both faces are drawn from one layout of features (outline, eyes, brows, nose,
mouth, ears, hair) given in face coordinates, placed at a different centre
and scale, with different colours and proportions.  The grid of each
photograph is the default lattice with every inner point moved by the same
mapping that placed its face, so grid point (i, j) marks the same feature in
both photographs; the border points stay on the border, as the editor keeps
them.  Everything is deterministic: running the tool again gives the same
bytes.

The TGA files hold their rows top first and say so in the descriptor (bit
0x20), so the morph program (which takes row 0 as the first stored row) and
readers that honour the origin bit see the same picture.
"""
import math
import struct
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 320, 200

# Face placement: centre, half-width, half-height of the head in pixels, and
# the colours.  The proportions of the features are the same in both faces so
# that one mapping carries every feature of one onto the other; the heads
# still differ in shape (tall and narrow, wide and short) and place.
FACES = [
    dict(centre=(150, 104), radius=(62, 80), skin=(236, 196, 160), hair=(92, 56, 30),
         eyes=(70, 110, 180), lips=(190, 60, 70), background=((40, 90, 160), (150, 200, 240)),
         eye_spacing=0.42, mouth_width=0.5, hair_height=0.45),
    dict(centre=(176, 96), radius=(80, 70), skin=(140, 96, 64), hair=(24, 20, 20),
         eyes=(60, 120, 40), lips=(120, 40, 50), background=((150, 60, 40), (250, 210, 120)),
         eye_spacing=0.42, mouth_width=0.5, hair_height=0.45),
]


def to_image(face, u, v):
    """Face coordinates (-1..1 across the head) to photograph pixels."""
    (cx, cy), (rx, ry) = face["centre"], face["radius"]
    return cx + u * rx, cy + v * ry


def box(face, u, v, du, dv):
    x0, y0 = to_image(face, u - du, v - dv)
    x1, y1 = to_image(face, u + du, v + dv)
    return [x0, y0, x1, y1]


def render(face):
    image = Image.new("RGB", (WIDTH, HEIGHT))
    top, bottom = face["background"]
    for y in range(HEIGHT):
        f = y / (HEIGHT - 1)
        colour = tuple(round(a + (b - a) * f) for a, b in zip(top, bottom))
        image.paste(colour, (0, y, WIDTH, y + 1))
    draw = ImageDraw.Draw(image)
    # Shoulders, neck, ears, head, hair.
    draw.ellipse(box(face, 0, 1.95, 1.9, 0.9), fill=tuple(c // 2 for c in face["hair"][::-1]))
    draw.rectangle(box(face, 0, 1.0, 0.35, 0.3), fill=face["skin"])
    for side in (-1, 1):
        draw.ellipse(box(face, side * 0.98, 0.0, 0.14, 0.22), fill=face["skin"])
    draw.ellipse(box(face, 0, 0, 1, 1), fill=face["skin"])
    draw.chord(box(face, 0, -0.35, 1.02, face["hair_height"] + 0.45), 180, 360, fill=face["hair"])
    # Brows, eyes, nose, mouth.
    s = face["eye_spacing"]
    for side in (-1, 1):
        draw.line(box(face, side * s, -0.42, 0.18, 0.03)[:2] + box(face, side * s, -0.46, 0.18, 0.0)[2:],
                  fill=face["hair"], width=3)
        draw.ellipse(box(face, side * s, -0.22, 0.17, 0.09), fill=(250, 250, 250))
        draw.ellipse(box(face, side * s, -0.22, 0.08, 0.08), fill=face["eyes"])
        draw.ellipse(box(face, side * s, -0.22, 0.035, 0.04), fill=(10, 10, 10))
    nx, ny = to_image(face, 0, -0.1)
    bx, by = to_image(face, 0.1, 0.22)
    draw.line([nx, ny, bx, by, nx - 4, by], fill=tuple(c * 3 // 4 for c in face["skin"]), width=2)
    draw.chord(box(face, 0, 0.42, face["mouth_width"] / 2, 0.14), 0, 180, fill=face["lips"])
    draw.line(box(face, 0, 0.42, face["mouth_width"] / 2, 0.0), fill=(80, 20, 30), width=2)
    return image.filter(ImageFilter.SMOOTH)


def tga_bytes(image):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, WIDTH, HEIGHT, 24, 0x20)
    pixels = bytearray()
    for r, g, b in image.getdata():
        pixels += bytes((b, g, r))
    return header + bytes(pixels)


def lattice(i, j):
    return (319 if i == 10 else 32 * i), (199 if j == 10 else 20 * j)


def warp(point, source, target):
    """Moves a point by the mapping from one face's placement to the other's,
    fading to no move at the border so the border invariant holds."""
    x, y = point
    u = (x - source["centre"][0]) / source["radius"][0]
    v = (y - source["centre"][1]) / source["radius"][1]
    tx, ty = to_image(target, u, v)
    edge = min(x, 319 - x, y, 199 - y)
    weight = max(0.0, min(1.0, edge / 40.0))
    weight = weight * weight * (3 - 2 * weight)
    return x + (tx - x) * weight, y + (ty - y) * weight


def grids():
    """Left grid: the lattice pulled towards the midway face from face 1;
    right grid: the same lattice points carried onto face 2."""
    midway = {
        "centre": tuple((a + b) / 2 for a, b in zip(FACES[0]["centre"], FACES[1]["centre"])),
        "radius": tuple((a + b) / 2 for a, b in zip(FACES[0]["radius"], FACES[1]["radius"])),
    }
    left, right = [], []
    for i in range(11):
        for j in range(11):
            p = lattice(i, j)
            if 0 < i < 10 and 0 < j < 10:
                a, b = warp(p, midway, FACES[0]), warp(p, midway, FACES[1])
            else:
                a = b = p
            left.append((round(a[0]), round(a[1])))
            right.append((round(b[0]) + 320, round(b[1])))
    return left, right


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "data")
    out.mkdir(parents=True, exist_ok=True)
    for n, face in enumerate(FACES, start=1):
        (out / f"photo{n}.tga").write_bytes(tga_bytes(render(face)))
    left, right = grids()
    with open(out / "sample.gri", "wb") as f:
        for x, y in left + right:
            f.write(struct.pack("<hh", x, y))


if __name__ == "__main__":
    main()
