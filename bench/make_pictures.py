#!/usr/bin/env python3
"""Writes the pictures bench/pictures.sh reads: 4096x4096 pixels (16
MPixel) of seeded random 8x8 art, dark ink on a light ground, in the
formats people draw tile sheets in, with Python's zlib alone.

usage: make_pictures.py OUTPUT_FOLDER
Writes grey1.png, grey8.png, palette8.png, rgba8.png and rgba16.png, and
zx.png and msx.png: the same art in 8-bit RGB, each cell in one of 16
colour schemes the machine can show (the Spectrum's ink and paper, the
MSX's two colours a row), so that --unique keeps 1024 distinct tiles.
"""
import os
import random
import struct
import sys
import zlib

SIZE = 4096
INK, PAPER = 0x20, 0xE0


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write(path, depth, colour, pixel_of_bit, palette=None):
    """pixel_of_bit(bit) is the bytes of one pixel; 1-bit grey is packed as it is."""
    rng = random.Random(32)
    if depth == 1:
        expand = None
    else:
        expand = [b"".join(pixel_of_bit((byte >> (7 - x)) & 1) for x in range(8)) for byte in range(256)]
    compressor = zlib.compressobj(6)
    parts = []
    tiles = [rng.randbytes(8) for _ in range(64)]  # the art's tiles, repeated at random
    for band in range(SIZE // 8):
        row_tiles = [tiles[rng.randrange(len(tiles))] for _ in range(SIZE // 8)]
        for y in range(8):
            packed = bytes(tile[y] for tile in row_tiles)
            line = packed if expand is None else b"".join(expand[b] for b in packed)
            parts.append(compressor.compress(b"\0" + line))
    parts.append(compressor.flush())
    header = chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, depth, colour, 0, 0, 0))
    plte = chunk(b"PLTE", palette) if palette else b""
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + header + plte + chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))


ZX_LEVELS = (0, 0xD7, 0xFF)


def zx_rgb(colour):
    """The Spectrum's colour number (bit 3 bright) as RGB."""
    level = ZX_LEVELS[2 if colour & 8 else 1]
    return bytes([level if colour & 2 else 0, level if colour & 4 else 0, level if colour & 1 else 0])


MSX_RGB = [bytes.fromhex(c) for c in ("000000 000000 21C842 5EDC78 5455ED 7D76FC D4524D 42EBF5 FC5554 "
                                      "FF7978 D4C154 E6CE80 21B03B C95BBA CCCCCC FFFFFF").split()]


def write_colour(path, schemes):
    """schemes[n][y] is (ink, paper) as RGB bytes for pixel row y of scheme n."""
    rng = random.Random(28)
    compressor = zlib.compressobj(6)
    parts = []
    tiles = [rng.randbytes(8) for _ in range(64)]
    rows = {}
    for band in range(SIZE // 8):
        cells = [(rng.randrange(len(tiles)), rng.randrange(len(schemes))) for _ in range(SIZE // 8)]
        for y in range(8):
            line = []
            for tile, scheme in cells:
                key = (tiles[tile][y], scheme, y)
                if key not in rows:
                    ink, paper = schemes[scheme][y]
                    rows[key] = b"".join(ink if (key[0] >> (7 - x)) & 1 else paper for x in range(8))
                line.append(rows[key])
            parts.append(compressor.compress(b"\0" + b"".join(line)))
    parts.append(compressor.flush())
    header = chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + header + chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    # A set bit is ink: black in the 1-bit file, the ink level elsewhere.
    write(os.path.join(folder, "grey1.png"), 1, 0, None)
    write(os.path.join(folder, "grey8.png"), 8, 0, lambda bit: bytes([PAPER if bit else INK]))
    write(os.path.join(folder, "palette8.png"), 8, 3, lambda bit: bytes([2 if bit else 1]),
          bytes([0, 0, 0, INK, INK, INK, PAPER, PAPER, PAPER]))
    write(os.path.join(folder, "rgba8.png"), 8, 6, lambda bit: bytes([PAPER if bit else INK] * 3 + [255]))
    write(os.path.join(folder, "rgba16.png"), 16, 6,
          lambda bit: struct.pack(">HHHH", *([PAPER * 257 if bit else INK * 257] * 3 + [65535])))
    # Spectrum: ink 0-7 on paper 7-0, bright for the second eight.
    zx = [[(zx_rgb(n % 8 | n // 8 * 8), zx_rgb((7 - n % 8) | n // 8 * 8))] * 8 for n in range(16)]
    write_colour(os.path.join(folder, "zx.png"), zx)
    # MSX: each scheme's rows in colours 2 to 15, a pair a row.
    msx = [[(MSX_RGB[2 + (n + y) % 14], MSX_RGB[2 + (n + y + 5) % 14]) for y in range(8)] for n in range(16)]
    write_colour(os.path.join(folder, "msx.png"), msx)


if __name__ == "__main__":
    main()
