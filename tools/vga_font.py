"""The VGA 8 x 16 text-mode glyphs in code page 437 order, read from Debian's
console-data PSF1 file (256 glyphs of 16 bytes after a 4-byte header)."""
import gzip

VGA_FONT = "/usr/share/consolefonts/default8x16.psf.gz"
PSF1_MAGIC = b"\x36\x04"
PSF1_HEADER = 4
GLYPHS = 256
GLYPH_BYTES = 16


def load_vga_glyphs(path=VGA_FONT):
    data = gzip.open(path).read()
    if data[:2] != PSF1_MAGIC or data[3] != GLYPH_BYTES:
        raise SystemExit(f"{path}: not an 8 x 16 PSF1 font")
    table = data[PSF1_HEADER:PSF1_HEADER + GLYPHS * GLYPH_BYTES]
    if len(table) != GLYPHS * GLYPH_BYTES:
        raise SystemExit(f"{path}: font holds fewer than 256 glyphs")
    # The file's 'A' is the one every VGA card shows.
    if table[16 * 65:16 * 65 + 16] != bytes.fromhex("0000103"
                                                     "86CC6C6FEC6C6C6C600000000"):
        raise SystemExit(f"{path}: glyph order is not code page 437")
    return [table[i * GLYPH_BYTES:(i + 1) * GLYPH_BYTES] for i in range(GLYPHS)]
