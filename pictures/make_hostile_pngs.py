#!/usr/bin/env python3
"""Writes hostile PNG files, every kind of fault a reader meets, with what
quillo must make of each, for the tests that hold the command and the page
to it.

The faults: a file cut at every chunk boundary and inside the end chunk's
check value; wrong check values; sizes of zero, past the pixel limit and the
width limit and right at them, wide and tall, with gaps between the tiles
and a border too; bad headers; bad palettes and palette indices past the
palette; bad text chunks; interlaced extremes; bad zlib streams and
filters; chunks whose length lies.

usage: make_hostile_pngs.py OUTPUT_FOLDER
Writes NAME.png for each case and hostile.txt, one line a case:
"NAME<TAB>ARGUMENTS<TAB>EXPECTED", ARGUMENTS the options before the file
for `quillo bin` (may be empty), EXPECTED either "ok TILES" (the run
succeeds with that many tiles) or the start of the message after
"quillo: NAME.png: ".
"""
import os
import random
import struct
import sys
import zlib

from make_test_pngs import GREY, PALETTE, RGB, RGBA, chunk

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CUT = "the PNG file is cut short"
DAMAGED = "damaged PNG file ("
LIMIT = "a picture may have at most 67108864 pixels"
WIDE = "a picture may be at most 65536 pixels wide"


def ihdr(width, height, depth=1, colour=GREY, interlace=0, compression=0, filtering=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, compression, filtering, interlace))


def row_bytes(width, depth, colour):
    channels = {GREY: 1, RGB: 3, PALETTE: 1, 4: 2, RGBA: 4}[colour]
    return (width * channels * depth + 7) // 8


def adam7_rows(width, height, depth, colour):
    """The filtered rows' lengths of each pass, in order."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    for x0, y0, dx, dy in passes:
        pass_width = (width - x0 + dx - 1) // dx if width > x0 else 0
        pass_height = (height - y0 + dy - 1) // dy if height > y0 else 0
        if pass_width and pass_height:
            for _ in range(pass_height):
                yield row_bytes(pass_width, depth, colour)


def zero_image_data(width, height, depth, colour, interlace, row=None):
    """Image data of blank rows (filter 0), compressed as it is made, so that
    a picture of millions of pixels costs little memory to write."""
    lengths = adam7_rows(width, height, depth, colour) if interlace else (row_bytes(width, depth, colour) for _ in range(height))
    compressor = zlib.compressobj(1)
    out, pending, cache = [], bytearray(), {}
    for length in lengths:
        if length not in cache:
            cache[length] = b"\0" + (row[:length] if row else bytes(length))
        pending += cache[length]
        if len(pending) >= 1 << 20:
            out.append(compressor.compress(bytes(pending)))
            pending.clear()
    out.append(compressor.compress(bytes(pending)))
    out.append(compressor.flush())
    return b"".join(out)


def picture(width, height, depth=1, colour=GREY, interlace=0, before_data=b"", data=None, after_data=b""):
    if data is None:
        data = zero_image_data(width, height, depth, colour, interlace)
    return (SIGNATURE + ihdr(width, height, depth, colour, interlace) + before_data + chunk(b"IDAT", data) +
            after_data + chunk(b"IEND", b""))


def gapped_sheet(columns, rows, spacing, margin, seed=1):
    """8-bit grey tiles of noise on white, `spacing` apart in a border of `margin`."""
    rng = random.Random(seed)
    side = lambda tiles: 2 * margin + tiles * 8 + (tiles - 1) * spacing
    lines = [bytearray(b"\xff" * side(columns)) for _ in range(side(rows))]
    for y in range(rows * 8):
        for x in range(columns * 8):
            lines[margin + y // 8 * (8 + spacing) + y % 8][margin + x // 8 * (8 + spacing) + x % 8] = rng.choice((0, 255))
    data = zlib.compress(b"".join(b"\0" + bytes(line) for line in lines))
    return picture(side(columns), side(rows), 8, GREY, data=data)


def text(keyword, value):
    return chunk(b"tEXt", keyword + b"\0" + value)


def with_crc_flipped(png, kind):
    at = png.index(kind) - 4
    length = struct.unpack(">I", png[at:at + 4])[0]
    crc_at = at + 8 + length
    return png[:crc_at] + bytes([png[crc_at] ^ 0x01]) + png[crc_at + 1:]


def chunk_starts(png):
    at, starts = len(SIGNATURE), []
    while at < len(png):
        starts.append(at)
        at += 12 + struct.unpack(">I", png[at:at + 4])[0]
    return starts


def cases():
    # A small sheet as quillo draws one: a tile count, two image chunks.
    data = zlib.compress(b"".join(b"\0" + bytes([0x0F, 0xF0]) for _ in range(8)))
    half = len(data) // 2
    sheet = (SIGNATURE + ihdr(16, 8) + text(b"Tiles", b"2") + chunk(b"IDAT", data[:half]) +
             chunk(b"IDAT", data[half:]) + chunk(b"IEND", b""))
    yield "sheet", "", sheet, "ok 2"
    # Cut short: at every chunk boundary, in every chunk's length, type, data
    # and check value, and at each of the end chunk's last bytes.
    cuts = {0, 4, 8}
    for start in chunk_starts(sheet):
        cuts |= {start, start + 2, start + 6, start + 9}
    cuts |= {len(sheet) - n for n in (1, 2, 3, 4, 5, 8, 12)}
    for length in sorted(cuts):
        if length < len(sheet):
            yield "cut_at_%d" % length, "--from png", sheet[:length], CUT
    # Wrong check values: critical chunks refused, an ancillary one left out.
    for kind in (b"IHDR", b"IDAT", b"IEND"):
        yield "crc_%s" % kind.decode().lower(), "", with_crc_flipped(sheet, kind), DAMAGED
    yield "crc_text", "", with_crc_flipped(sheet, b"tEXt"), "ok 2"
    yield "bytes_after_end", "", sheet + b"trailing bytes", "ok 2"

    # Sizes: zero, past what a chunk length may say, the pixel limit and
    # the width limit, at them and a step past them.
    yield "width_0", "", picture(0, 8, data=b""), DAMAGED
    yield "height_0", "", picture(8, 0, data=b""), DAMAGED
    yield "width_2_31", "", picture(1 << 31, 8, data=b""), DAMAGED
    yield "huge_2147483640x8", "", picture(2147483640, 8, data=b""), "2147483640x8 pixels; " + LIMIT
    yield "huge_8x2147483640", "", picture(8, 2147483640, data=b""), "8x2147483640 pixels; " + LIMIT
    yield "huge_grey8", "", picture(2147483640, 8, 8, GREY, data=b""), "2147483640x8 pixels; " + LIMIT
    yield "huge_rgba8", "", picture(2147483640, 8, 8, RGBA, data=b""), "2147483640x8 pixels; " + LIMIT
    yield "huge_rgba16_adam7", "", picture(2147483640, 8, 16, RGBA, 1, data=b""), "2147483640x8 pixels; " + LIMIT
    yield "huge_16384x16384", "", picture(16384, 16384, data=b""), "16384x16384 pixels; " + LIMIT
    yield "wide_8388608x8", "", picture(8388608, 8, data=b""), "8388608x8 pixels; " + WIDE
    yield "wide_65544x8", "", picture(65544, 8, data=b""), "65544x8 pixels; " + WIDE
    yield "past_limit_8192x8200", "", picture(8192, 8200, data=b""), "8192x8200 pixels; " + LIMIT
    yield "past_limit_8x8388616", "", picture(8, 8388616, data=b""), "8x8388616 pixels; " + LIMIT
    yield "limit_8192x8192", "", picture(8192, 8192), "ok 1048576"
    yield "limit_wide_65536x1024", "", picture(65536, 1024), "ok 1048576"
    yield "limit_tall_8x8388608", "", picture(8, 8388608), "ok 1048576"
    yield "limit_rgba16_adam7", "", picture(8192, 8192, 16, RGBA, 1), "ok 1048576"
    yield "limit_wide_rgba16_adam7", "", picture(65536, 1024, 16, RGBA, 1), "ok 1048576"
    yield "limit_tall_grey2_adam7", "", picture(8, 8388608, 2, GREY, 1), "ok 1048576"
    yield "not_whole_tiles", "", picture(12, 8), "12x8 pixels; width and height must be multiples of 8"
    yield "adam7_8x8", "", picture(8, 8, 1, GREY, 1), "ok 1"
    yield "adam7_8x8_palette1", "", picture(8, 8, 1, PALETTE, 1, before_data=chunk(b"PLTE", bytes(6))), "ok 1"

    # Gaps between the tiles and a border round them: at the limits, whose
    # pixels count gaps and all, interlaced too; sizes no layout fits, and
    # sizes past the limits, which are refused first.
    yield "limit_spaced_8189x8189", "--spacing 1", picture(8189, 8189), "ok 828100"
    yield "limit_spaced_rgba16_adam7", "--spacing 1 --margin 1", picture(8191, 8191, 16, RGBA, 1), "ok 828100"
    yield "limit_wide_spaced_grey1_adam7", "--spacing 1", picture(65528, 1016, 1, GREY, 1), "ok 822753"
    yield "limit_tall_bordered_grey2_adam7", "--margin 1", picture(10, 6710882, 2, GREY, 1), "ok 838860"
    yield "spaced_trailing_gaps", "--spacing 2 --margin 3", picture(56, 26, 8, RGB), "ok 10"
    yield "spaced_not_whole_tiles", "--spacing 1", picture(53, 28), ("53x28 pixels; at --spacing 1, width and height "
                                                                    "must be whole tiles of 8 with 1 between: 8, 17, 26")
    yield "bordered_not_whole_tiles", "--margin 4096", picture(8, 8), "8x8 pixels; at --margin 4096, width and height"
    yield "spaced_not_whole_blocks", "--spacing 1 --block 16x16", picture(53, 26), ("53x26 pixels; its 6x3 tiles make "
                                                                                   "no whole number of 16x16 blocks")
    yield "spaced_past_limit_8192x8200", "--spacing 1", picture(8192, 8200, data=b""), "8192x8200 pixels; " + LIMIT
    yield "spaced_wide_65544x8", "--margin 8", picture(65544, 8, data=b""), "65544x8 pixels; " + WIDE
    yield "spaced_tiles_past_cells", "--spacing 1", picture(17, 8, before_data=text(b"Tiles", b"3")), (
        "17x8 pixels; the picture says it holds 3 tiles, but has room for 2")
    spaced = gapped_sheet(6, 3, 1, 0)
    yield "spaced_damaged", "--spacing 1", with_crc_flipped(spaced, b"IDAT"), DAMAGED
    yield "spaced_cut_short", "--spacing 1 --from png", spaced[:len(spaced) // 2], CUT
    # A size that one layout of gaps would make whole tiles, with gaps of
    # one value: a hint; its file damaged after the header: the size alone.
    looks = "53x26 pixels; width and height must be multiples of 8"
    yield "looks_spaced", "", spaced, looks + " (looks like 6x3 tiles with 1-pixel gaps: try --spacing 1)"
    yield "looks_spaced_and_bordered", "--spacing 2", gapped_sheet(4, 2, 1, 2), (
        "39x21 pixels; at --spacing 2, width and height must be whole tiles of 8 with 2 between: 8, 18, 28, ... "
        "pixels, or 10, 20, 30, ... with a gap after each (looks like 4x2 tiles with 1-pixel gaps and a 2-pixel "
        "border: try --spacing 1 --margin 2)")
    yield "looks_spaced_cut_short", "--from png", spaced[:len(spaced) // 2], looks
    yield "looks_spaced_damaged", "", with_crc_flipped(spaced, b"IDAT"), looks

    # Bad headers.
    base = SIGNATURE + ihdr(8, 8)
    body = chunk(b"IDAT", zero_image_data(8, 8, 1, GREY, 0)) + chunk(b"IEND", b"")
    for name, header in (("depth_3", ihdr(8, 8, 3)), ("rgb_depth_4", ihdr(8, 8, 4, RGB)),
                         ("colour_5", ihdr(8, 8, 8, 5)), ("compression_1", ihdr(8, 8, compression=1)),
                         ("filter_method_1", ihdr(8, 8, filtering=1)), ("interlace_2", ihdr(8, 8, interlace=2)),
                         ("header_12_bytes", chunk(b"IHDR", struct.pack(">IIBBBB", 8, 8, 1, 0, 0, 0)))):
        yield name, "", SIGNATURE + header + body, DAMAGED
    yield "header_not_first", "", SIGNATURE + text(b"a", b"b") + ihdr(8, 8) + body, DAMAGED
    yield "two_headers", "", base + ihdr(8, 8) + body, DAMAGED
    yield "signature_wrong", "--from png", b"\x89PNG\r\n\x1a\x00" + base[8:] + body, "not a PNG file"
    yield "no_image_data", "", base + chunk(b"IEND", b""), DAMAGED
    yield "no_end", "", base + chunk(b"IDAT", zero_image_data(8, 8, 1, GREY, 0)), CUT
    yield "end_with_data", "", base + chunk(b"IDAT", zero_image_data(8, 8, 1, GREY, 0)) + chunk(b"IEND", b"x"), DAMAGED
    yield "unknown_critical_chunk", "", base + chunk(b"QUIL", b"") + body, DAMAGED
    yield "unknown_ancillary_chunk", "", base + chunk(b"quIl", b"kept out") + body, "ok 1"
    yield "chunk_length_2_31", "", base + struct.pack(">I", 1 << 31) + b"quIl" + body, DAMAGED
    yield "chunk_length_past_the_end", "", base + struct.pack(">I", 1 << 30) + b"quIl" + body, CUT

    # Palettes.
    def palette_picture(depth, entries, indices, before=b""):
        samples = bytearray()
        for y in range(8):
            value = 0
            for x in range(8):
                value = (value << depth) | indices[(y * 8 + x) % len(indices)]
            samples += b"\0" + value.to_bytes(depth, "big")
        plte = chunk(b"PLTE", bytes(3 * entries)) if entries is not None else b""
        return (SIGNATURE + ihdr(8, 8, depth, PALETTE) + plte + before + chunk(b"IDAT", zlib.compress(bytes(samples))) +
                chunk(b"IEND", b""))

    yield "palette_index_past", "", palette_picture(8, 3, [0, 1, 2, 3]), "damaged PNG file (a palette index past the palette)"
    yield "palette_index_255", "", palette_picture(8, 1, [0, 255]), "damaged PNG file (a palette index past the palette)"
    yield "palette1_index_past", "", palette_picture(1, 1, [0, 1]), "damaged PNG file (a palette index past the palette)"
    yield "palette4_index_past", "", palette_picture(4, 15, [14, 15]), "damaged PNG file (a palette index past the palette)"
    yield "palette4_full", "", palette_picture(4, 16, [14, 15]), "ok 1"
    yield "palette_missing", "", palette_picture(8, None, [0]), DAMAGED
    yield "palette_empty", "", SIGNATURE + ihdr(8, 8, 8, PALETTE) + chunk(b"PLTE", b"") + body, DAMAGED
    yield "palette_not_threes", "", SIGNATURE + ihdr(8, 8, 8, PALETTE) + chunk(b"PLTE", bytes(4)) + body, DAMAGED
    yield "palette_too_long", "", palette_picture(1, 3, [0]), DAMAGED
    yield "palette_257", "", SIGNATURE + ihdr(8, 8, 8, PALETTE) + chunk(b"PLTE", bytes(771)) + body, DAMAGED
    yield "palette_after_data", "", SIGNATURE + ihdr(8, 8, 8, PALETTE) + chunk(b"IDAT", zlib.compress(bytes(72))) + chunk(b"PLTE", bytes(3)) + chunk(b"IEND", b""), DAMAGED
    yield "palette_alpha_longer", "", palette_picture(8, 2, [0, 1], chunk(b"tRNS", bytes(3))), "ok 1"
    yield "grey_alpha_chunk_rgba", "", SIGNATURE + ihdr(8, 8, 8, RGBA) + chunk(b"tRNS", bytes(6)) + chunk(b"IDAT", zero_image_data(8, 8, 8, RGBA, 0)) + chunk(b"IEND", b""), "ok 1"

    # Text chunks: the tile count plain decimal or refused; others left alone.
    def counted(value, kind=b"tEXt", after=False):
        count = chunk(kind, b"Tiles\0" + value if kind == b"tEXt" else value)
        data = zero_image_data(16, 8, 1, GREY, 0)
        if after:
            return SIGNATURE + ihdr(16, 8) + chunk(b"IDAT", data) + count + chunk(b"IEND", b"")
        return SIGNATURE + ihdr(16, 8) + count + chunk(b"IDAT", data) + chunk(b"IEND", b"")

    no_count = "damaged PNG file (its Tiles text chunk holds no tile count)"
    for name, value in (("empty", b""), ("letters", b"two"), ("space", b"1 "), ("sign", b"+1"), ("negative", b"-1"),
                        ("hex", b"0x1"), ("long", b"1" * 13)):
        yield "tiles_" + name, "", counted(value), no_count
    # A text that stops at a zero byte, as libspng reads it.
    yield "tiles_nul", "", counted(b"1\0"), "ok 1"
    yield "tiles_zero", "", counted(b"0"), "ok 0"
    yield "tiles_leading_zeros", "", counted(b"0001"), "ok 1"
    yield "tiles_past_cells", "", counted(b"3"), "16x8 pixels; the picture says it holds 3 tiles, but has room for 2"
    yield "tiles_after_data", "", counted(b"1", after=True), "ok 2"
    yield "tiles_compressed", "", counted(b"Tiles\0\0" + zlib.compress(b"1"), b"zTXt"), "ok 2"
    yield "text_no_nul", "", SIGNATURE + ihdr(8, 8) + chunk(b"tEXt", b"Tiles1") + body, "ok 1"
    yield "text_keyword_long", "", SIGNATURE + ihdr(8, 8) + text(b"K" * 80, b"1") + body, "ok 1"

    # Image data: not zlib, cut, a wrong check value, a bad filter, too
    # little or too much.
    raw = b"".join(b"\0\x55" for _ in range(8))
    good = zlib.compress(raw)
    for name, data in (("zlib_garbage", b"\x12\x34\x56\x78" * 4), ("zlib_cut", good[:-6]),
                       ("zlib_adler", good[:-1] + bytes([good[-1] ^ 1])), ("filter_5", zlib.compress(b"\5" + raw[1:])),
                       ("data_short", zlib.compress(raw[:-2])), ("zlib_empty", b"")):
        yield name, "", SIGNATURE + ihdr(8, 8) + chunk(b"IDAT", data) + chunk(b"IEND", b""), DAMAGED
    yield "data_long", "", SIGNATURE + ihdr(8, 8) + chunk(b"IDAT", zlib.compress(raw + bytes(100))) + chunk(b"IEND", b""), "ok 1"
    yield "data_in_empty_chunks", "", (SIGNATURE + ihdr(8, 8) + chunk(b"IDAT", b"") + chunk(b"IDAT", good) +
                                       chunk(b"IDAT", b"") + chunk(b"IEND", b"")), "ok 1"
    yield "data_split_by_text", "", (SIGNATURE + ihdr(8, 8) + chunk(b"IDAT", good[:5]) + text(b"a", b"b") +
                                     chunk(b"IDAT", good[5:]) + chunk(b"IEND", b"")), DAMAGED


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "hostile.txt"), "w") as listing:
        for name, arguments, data, expected in cases():
            with open(os.path.join(folder, name + ".png"), "wb") as f:
                f.write(data)
            listing.write("%s\t%s\t%s\n" % (name, arguments, expected))


if __name__ == "__main__":
    main()
