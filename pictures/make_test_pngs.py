#!/usr/bin/env python3
"""Writes PNG pictures of every colour type, bit depth and interlacing, with
the tiles each must give, for the pictures tests.

This writer shares nothing with the program's: the chunks, the filters
(all five, row by row), the Adam7 passes and the ink rule are written out
here from the PNG format itself, with zlib and struct only.

usage: make_test_pngs.py OUTPUT_FOLDER
Writes NAME.png, NAME.tiles (8 bytes a tile), NAME.inverted.tiles, and
NAME.t25.tiles and NAME.t75.inverted.tiles (thresholds of 25 and 75 %) for
each case, NAME.gapped.png with the same tiles apart, and cases.txt: one
line "NAME BLOCK_WIDTH BLOCK_HEIGHT SPACING MARGIN" a case, the last two
the gapped picture's; the bad pictures bad_*.png that must be refused;
large.png, the largest a picture may be; spaced_*.png and bordered.png
with their .tiles, tiles apart on a white ground, for the hint that names
their gaps; and white_on_clear.png, white ink on a transparent ground, with
the tiles it gives with --invert.
"""
import os
import random
import struct
import sys
import zlib

GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_rows(rows, bpp, first_filter):
    out, previous = bytearray(), bytes(len(rows[0])) if rows else b""
    for index, row in enumerate(rows):
        kind = (first_filter + index) % 5
        line = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            line.append((x - predictor) & 0xFF)
        out += bytes([kind]) + line
        previous = row
    return bytes(out)


def png(width, height, colour, depth, pixels, interlace, palette=None, trns=None):
    """pixels[y][x] is a tuple of samples, as stored."""
    bpp = max(1, CHANNELS[colour] * depth // 8)
    row_of = lambda y, xs: pack_row([s for x in xs for s in pixels[y][x]], depth)
    if not interlace:
        raw = filter_rows([row_of(y, range(width)) for y in range(height)], bpp, 0)
    else:
        raw = b""
        for number, (x0, y0, dx, dy) in enumerate(ADAM7):
            xs = range(x0, width, dx)
            if not xs:
                continue
            raw += filter_rows([row_of(y, xs) for y in range(y0, height, dy)], bpp, number)
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
    if palette:
        body += chunk(b"PLTE", b"".join(bytes(entry) for entry in palette))
    if trns is not None:
        body += chunk(b"tRNS", trns)
    data = zlib.compress(raw, 9)
    # Two IDAT chunks, so that a reader must join them.
    half = len(data) // 2
    body += chunk(b"IDAT", data[:half]) + chunk(b"IDAT", data[half:])
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IEND", b"")


def is_ink(rgba16, invert, threshold=50):
    """Luminance below `threshold` percent of 65536, on the 16-bit values."""
    r, g, b, a = rgba16
    if a < 0x8000:
        return False
    return ((299 * r + 587 * g + 114 * b) * 100 < 1000 * 65536 * threshold) != invert


def tiles(ink, width, height, block_w, block_h):
    out = bytearray()
    for by in range(0, height, block_h):
        for bx in range(0, width, block_w):
            for ty in range(by, by + block_h, 8):
                for tx in range(bx, bx + block_w, 8):
                    for y in range(ty, ty + 8):
                        byte = 0
                        for x in range(tx, tx + 8):
                            byte = (byte << 1) | ink[y][x]
                        out.append(byte)
    return bytes(out)


def sample(rng, depth):
    top = (1 << depth) - 1
    if depth == 16 and rng.random() < 0.3:
        return rng.choice([0x7FFF, 0x8000])  # the two sides of half
    return rng.randint(0, top)


# Gaps between the tiles and a border round them, as tile editors export
# sheets: (spacing, margin, a gap after the last tile as well), one a case
# in turn.
LAYOUTS = [(1, 0, 0), (2, 1, 0), (0, 3, 0), (1, 1, 1), (3, 2, 1)]


def gapped_side(tiles, spacing, margin, after):
    return 2 * margin + tiles * 8 + (tiles - 1 + after) * spacing


def with_gaps(pixels, width, height, layout, filler):
    """The tiles of pixels[y][x] apart, as `layout` places them, the rest filler()."""
    spacing, margin, after = layout
    out = [[filler() for _ in range(gapped_side(width // 8, *layout))] for _ in range(gapped_side(height // 8, *layout))]
    place = lambda at: margin + at // 8 * (8 + spacing) + at % 8
    for y in range(height):
        for x in range(width):
            out[place(y)][place(x)] = pixels[y][x]
    return out


def make_case(rng, colour, depth, interlace, width=24, height=16, layout=LAYOUTS[0], gap_rng=None):
    top = (1 << depth) - 1
    scale = lambda v: v * 65535 // top
    palette = trns = None
    transparent = None
    if colour == PALETTE:
        palette = [tuple(rng.randint(0, 255) for _ in range(3)) for _ in range(1 << depth)]
        alphas = [rng.choice([0, 100, 127, 128, 255]) for _ in palette]
        trns = bytes(alphas)
    pixels = [[tuple(sample(rng, depth) for _ in range(CHANNELS[colour])) for _ in range(width)] for _ in range(height)]
    if colour in (GREY, RGB) and depth == 8:
        transparent = pixels[0][0]  # one colour made transparent by tRNS
        trns = b"".join(struct.pack(">H", s) for s in transparent)

    def rgba16(p):
        if colour == PALETTE:
            r, g, b = palette[p[0]]
            return (r * 257, g * 257, b * 257, trns[p[0]] * 257)
        alpha = 0 if transparent is not None and p == transparent else 65535
        if colour == GREY:
            return (scale(p[0]),) * 3 + (alpha,)
        if colour == RGB:
            return tuple(scale(s) for s in p) + (alpha,)
        if colour == GREY_ALPHA:
            return (scale(p[0]),) * 3 + (scale(p[1]),)
        return tuple(scale(s) for s in p)

    picture = png(width, height, colour, depth, pixels, interlace, palette, trns)
    # The gaps hold pixels of any value the format has: they are left out.
    spread = with_gaps(pixels, width, height, layout, lambda: tuple(sample(gap_rng, depth) for _ in range(CHANNELS[colour])))
    gapped = png(len(spread[0]), len(spread), colour, depth, spread, interlace, palette, trns)
    ink = lambda invert, threshold=50: [[int(is_ink(rgba16(p), invert, threshold)) for p in row] for row in pixels]
    return picture, gapped, {"": ink(False), ".inverted": ink(True), ".t25": ink(False, 25), ".t75.inverted": ink(True, 75)}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20)
    depths = {GREY: [1, 2, 4, 8, 16], RGB: [8, 16], PALETTE: [1, 2, 4, 8], GREY_ALPHA: [8, 16], RGBA: [8, 16]}
    names = {GREY: "grey", RGB: "rgb", PALETTE: "palette", GREY_ALPHA: "grey_alpha", RGBA: "rgba"}
    cases = []
    for colour, colour_depths in depths.items():
        for depth in colour_depths:
            for interlace in (0, 1):
                name = "%s%d%s" % (names[colour], depth, "_interlaced" if interlace else "")
                cases.append((name, colour, depth, interlace, 24, 16, 8, 8))
    # Blocks: a 16x16 sprite's four tiles together; a picture wider than high.
    cases.append(("blocks16x16", RGBA, 8, 0, 32, 32, 16, 16))
    cases.append(("blocks8x16_interlaced", GREY, 4, 1, 24, 32, 8, 16))
    gap_rng = random.Random(31)
    with open(os.path.join(folder, "cases.txt"), "w") as listing:
        for number, (name, colour, depth, interlace, width, height, block_w, block_h) in enumerate(cases):
            layout = LAYOUTS[number % len(LAYOUTS)]
            picture, gapped, inks = make_case(rng, colour, depth, interlace, width, height, layout, gap_rng)
            with open(os.path.join(folder, name + ".png"), "wb") as f:
                f.write(picture)
            with open(os.path.join(folder, name + ".gapped.png"), "wb") as f:
                f.write(gapped)
            for suffix, ink in inks.items():
                with open(os.path.join(folder, name + suffix + ".tiles"), "wb") as f:
                    f.write(tiles(ink, width, height, block_w, block_h))
            listing.write("%s %d %d %d %d\n" % (name, block_w, block_h, layout[0], layout[1]))
    write_bad_pictures(folder, rng)
    # 5x3 tiles apart on a white ground, as tile sets are exported: gaps
    # between the tiles only, a gap after each too, gaps and a border, a
    # border alone; and gaps of two greys, which are no sure sign of gaps.
    for name, layout, noisy in (("spaced_between", (1, 0, 0), False), ("spaced_after", (1, 0, 1), False),
                                ("spaced_bordered", (1, 2, 0), False), ("bordered", (0, 3, 0), False),
                                ("spaced_noisy", (1, 0, 0), True)):
        columns, rows = 5, 3
        ink = [[rng.randint(0, 1) for _ in range(8 * columns)] for _ in range(8 * rows)]
        pixels = [[(0 if bit else 255,) for bit in row] for row in ink]
        spread = with_gaps(pixels, 8 * columns, 8 * rows, layout, lambda: (255,))
        if noisy:
            spread[8][3] = (254,)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(len(spread[0]), len(spread), GREY, 8, spread, 0))
        with open(os.path.join(folder, name + ".tiles"), "wb") as f:
            f.write(tiles(ink, 8 * columns, 8 * rows, 8, 8))
    # White ink on a clear ground, as paint programs export light art: ink
    # only with --invert.
    ink = [[rng.randint(0, 1) for _ in range(16)] for _ in range(8)]
    pixels = [[(255, 255, 255, 255) if bit else (0, 0, 0, 0) for bit in row] for row in ink]
    with open(os.path.join(folder, "white_on_clear.png"), "wb") as f:
        f.write(png(16, 8, RGBA, 8, pixels, 0))
    with open(os.path.join(folder, "white_on_clear.tiles"), "wb") as f:
        f.write(tiles(ink, 16, 8, 8, 8))


def write_bad_pictures(folder, rng):
    def save(name, data):
        with open(os.path.join(folder, "bad_" + name + ".png"), "wb") as f:
            f.write(data)

    grey = lambda w, h: [[(rng.randint(0, 255),) for _ in range(w)] for _ in range(h)]
    save("30x16", png(30, 16, GREY, 8, grey(30, 16), 0))
    save("24x12", png(24, 12, GREY, 8, grey(24, 12), 0))
    good = png(24, 16, GREY, 8, grey(24, 16), 0)
    save("cut_short", good[: len(good) // 2])
    # A flipped byte in the image data: its chunk's CRC no longer holds.
    at = good.index(b"IDAT") + 6
    save("damaged", good[:at] + bytes([good[at] ^ 0x40]) + good[at + 1 :])
    # A palette of three colours, and pixels that name a fourth.
    indices = [[(x % 4,) for x in range(8)] for _ in range(8)]
    save("palette_index", png(8, 8, PALETTE, 8, indices, 0, [(0, 0, 0), (255, 255, 255), (9, 9, 9)]))
    # A tile count that is no plain number.
    counted = png(16, 8, GREY, 8, grey(16, 8), 0)
    text = b"Tiles\0" + b"2 tiles"
    save("tiles_text", counted[:33] + chunk(b"tEXt", text) + counted[33:])
    # A header that claims 16384x16384 pixels, in a file of a few bytes.
    huge = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16384, 16384, 1, GREY, 0, 0, 0))
    save("huge", huge + chunk(b"IDAT", zlib.compress(b"\0" * 100)) + chunk(b"IEND", b""))
    # The largest picture there may be, 8192x8192 in 1-bit grey, for the
    # memory a reading takes.
    row = bytes(rng.getrandbits(8) for _ in range(8192 // 8))
    raw = b"".join(b"\0" + row for _ in range(8192))
    header = chunk(b"IHDR", struct.pack(">IIBBBBB", 8192, 8192, 1, GREY, 0, 0, 0))
    with open(os.path.join(folder, "large.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + header + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
