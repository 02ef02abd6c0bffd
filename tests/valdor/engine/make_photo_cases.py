#!/usr/bin/python3
"""Pictures as other tools write them, for valdor's photograph readers.

Usage: make_photo_cases.py FOLDER

For each case NAME writes FOLDER/NAME.<ext> (the picture, made by Pillow,
ImageMagick or libjpeg's cjpeg) and FOLDER/NAME.rgb: what a viewer shows of
it, as raw R, G, B bytes of the upright picture, followed by a line in
FOLDER/cases.txt: "NAME.<ext> WIDTH HEIGHT TOLERANCE" (TOLERANCE: the largest
difference allowed in any channel, 0 for lossless files).  Lossy files are
judged against Pillow's own decoding of them.
"""
import subprocess
import sys

import numpy as np
from PIL import Image, ImageOps

WIDTH, HEIGHT = 61, 37  # odd sides: a turn or a flip leaves a middle row and column


def source():
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    rng = np.random.default_rng(7)
    rgb = np.zeros((HEIGHT, WIDTH, 3), np.uint8)
    rgb[..., 0] = (x * 255) // WIDTH
    rgb[..., 1] = ((y * 255) // HEIGHT) ^ rng.integers(0, 8, (HEIGHT, WIDTH))
    rgb[..., 2] = ((x + 2 * y) * 3) & 0xFF
    rgb[: HEIGHT // 3, WIDTH // 2 :] = (250, 30, 60)  # a hard edge
    return rgb


def main(folder):
    rgb = source()
    picture = Image.fromarray(rgb, "RGB")
    grey = picture.convert("L")
    cases = []

    def case(name, expected, tolerance=0):
        expected = np.asarray(expected.convert("RGB") if isinstance(expected, Image.Image) else expected)
        open(f"{folder}/{name.split('.')[0]}.rgb", "wb").write(expected.astype(np.uint8).tobytes())
        cases.append(f"{name} {expected.shape[1]} {expected.shape[0]} {tolerance}")

    def pillow_view(name):
        return ImageOps.exif_transpose(Image.open(f"{folder}/{name}")).convert("RGB")

    def tool(*args):
        subprocess.run(args, check=True, cwd=folder)

    picture.save(f"{folder}/source.ppm")

    # PNG: every colour type and the depths people meet.
    picture.save(f"{folder}/rgb.png")
    case("rgb.png", picture)
    grey.save(f"{folder}/grey.png")
    case("grey.png", grey)
    palette = picture.quantize(64)
    palette.save(f"{folder}/palette.png")
    case("palette.png", palette)
    alpha = np.broadcast_to((np.arange(WIDTH) * 255 // (WIDTH - 1)).astype(np.uint8), (HEIGHT, WIDTH))
    Image.fromarray(np.dstack([rgb, alpha]), "RGBA").save(f"{folder}/alpha.png")
    over_black = (rgb.astype(np.uint32) * alpha[..., None] + 127) // 255
    case("alpha.png", over_black)
    grey16 = Image.fromarray(np.asarray(grey).astype(np.uint16) * 257, "I;16")
    grey16.save(f"{folder}/grey16.png")
    case("grey16.png", grey)
    tool("convert", "source.ppm", "-depth", "16", "png48:rgb16.png")
    case("rgb16.png", picture)
    tool("convert", "source.ppm", "-interlace", "PNG", "png24:interlaced.png")
    case("interlaced.png", picture)
    tool("convert", "source.ppm", "-colorspace", "Gray", "-depth", "2", "png:grey2.png")
    case("grey2.png", pillow_view("grey2.png"))

    exif = Image.Exif()
    exif[0x0112] = 6
    picture.save(f"{folder}/turned.png", exif=exif)
    case("turned.png", pillow_view("turned.png"))

    # JPEG: baseline, progressive, grey, CMYK, and every EXIF orientation.
    tool("cjpeg", "-quality", "95", "-outfile", "baseline.jpg", "source.ppm")
    case("baseline.jpg", pillow_view("baseline.jpg"), 2)
    tool("cjpeg", "-progressive", "-quality", "90", "-outfile", "progressive.jpg", "source.ppm")
    case("progressive.jpg", pillow_view("progressive.jpg"), 2)
    tool("cjpeg", "-grayscale", "-outfile", "greyscale.jpg", "source.ppm")
    case("greyscale.jpg", pillow_view("greyscale.jpg"), 2)
    picture.convert("CMYK").save(f"{folder}/cmyk.jpg", quality=95)
    case("cmyk.jpg", pillow_view("cmyk.jpg"), 3)
    for orientation in range(1, 9):
        exif = Image.Exif()
        exif[0x0112] = orientation
        name = f"turned{orientation}.jpg"
        picture.save(f"{folder}/{name}", quality=95, exif=exif)
        case(name, pillow_view(name), 2)

    # TGA: every type valdor reads, both origins, run-length or not.
    picture.save(f"{folder}/pillow24.tga")
    case("pillow24.tga", picture)
    picture.save(f"{folder}/pillowrle.tga", compression="tga_rle")
    case("pillowrle.tga", picture)
    grey.save(f"{folder}/pillowgrey.tga")
    case("pillowgrey.tga", grey)
    palette.save(f"{folder}/pillowmap.tga")
    case("pillowmap.tga", palette)
    Image.fromarray(np.dstack([rgb, alpha]), "RGBA").save(f"{folder}/pillow32.tga")
    case("pillow32.tga", over_black)
    tool("convert", "source.ppm", "-compress", "RLE", "tga:magickrle.tga")
    case("magickrle.tga", pillow_view("magickrle.tga"))
    tool("convert", "source.ppm", "-define", "tga:image-origin=TopLeft", "-set", "comment",
         "written by a camera", "tga:magicktop.tga")
    case("magicktop.tga", picture)

    open(f"{folder}/cases.txt", "w").write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
