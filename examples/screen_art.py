# SPDX-License-Identifier: Zlib
# Copyright (c) 2026 the Quillo tile tools authors; the licence's text is in
# LICENSE (installed: doc/quillo-tiles/copyright).
"""What the examples' colour screens are drawn with (msx/make_screen.py,
zx-spectrum/make_screen.py): a canvas of colour numbers, an 8x8 font, each
machine's colour rule checked, and an indexed PNG written with zlib and
struct alone, its palette index the machine's colour number.
"""
import struct
import zlib

# The letters the screens spell, '#' for a set pixel, in the style of
# examples/make_tiles.py: two-pixel strokes, the bottom row blank.
FONT = {
    " ": ["........"] * 8,
    "A": ["..####..", ".##..##.", ".##..##.", ".######.", ".##..##.", ".##..##.", ".##..##.", "........"],
    "C": ["..####..", ".##..##.", ".##.....", ".##.....", ".##.....", ".##..##.", "..####..", "........"],
    "D": [".#####..", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".#####..", "........"],
    "E": [".######.", ".##.....", ".##.....", ".#####..", ".##.....", ".##.....", ".######.", "........"],
    "H": [".##..##.", ".##..##.", ".##..##.", ".######.", ".##..##.", ".##..##.", ".##..##.", "........"],
    "I": [".######.", "...##...", "...##...", "...##...", "...##...", "...##...", ".######.", "........"],
    "L": [".##.....", ".##.....", ".##.....", ".##.....", ".##.....", ".##.....", ".######.", "........"],
    "M": [".##...##", ".###.###", ".#######", ".##.#.##", ".##...##", ".##...##", ".##...##", "........"],
    "O": ["..####..", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "..####..", "........"],
    "Q": ["..####..", ".##..##.", ".##..##.", ".##..##.", ".##.###.", ".##..##.", "..###.##", "........"],
    "R": [".#####..", ".##..##.", ".##..##.", ".#####..", ".####...", ".##.##..", ".##..##.", "........"],
    "S": ["..####..", ".##..##.", ".##.....", "..####..", ".....##.", ".##..##.", "..####..", "........"],
    "T": [".######.", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "........"],
    "U": [".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "..####..", "........"],
    "V": [".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "..####..", "...##...", "........"],
    "W": [".##...##", ".##...##", ".##...##", ".##.#.##", ".#######", ".###.###", ".##...##", "........"],
    "X": [".##..##.", ".##..##.", "..####..", "...##...", "..####..", ".##..##.", ".##..##.", "........"],
    "Z": [".######.", ".....##.", "....##..", "...##...", "..##....", ".##.....", ".######.", "........"],
    "0": ["..####..", ".##..##.", ".##.###.", ".######.", ".###.##.", ".##..##.", "..####..", "........"],
    "1": ["...##...", "..###...", "...##...", "...##...", "...##...", "...##...", ".######.", "........"],
    "2": ["..####..", ".##..##.", ".....##.", "....##..", "...##...", "..##....", ".######.", "........"],
    "4": ["....##..", "...###..", "..####..", ".##.##..", ".######.", "....##..", "....##..", "........"],
    "8": ["..####..", ".##..##.", ".##..##.", "..####..", ".##..##.", ".##..##.", "..####..", "........"],
    "-": ["........", "........", "........", ".######.", "........", "........", "........", "........"],
}


class Canvas:
    """Colour numbers, rows of them from the top."""

    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.rows = [bytearray([colour] * width) for _ in range(height)]

    def plot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def fill(self, x, y, width, height, colour):
        for row in range(y, y + height):
            for column in range(x, x + width):
                self.plot(column, row, colour)

    def draw(self, x, y, drawing, colours):
        """Draws rows of characters, each one a key of `colours` or '.' for none."""
        for dy, line in enumerate(drawing):
            for dx, key in enumerate(line):
                if key in colours:
                    self.plot(x + dx, y + dy, colours[key])

    def text(self, x, y, words, colour, scale=1, row_colour=None):
        """Writes `words` in FONT; `row_colour(y)`, when given, colours each pixel row."""
        for index, letter in enumerate(words):
            for gy, line in enumerate(FONT[letter]):
                for gx, key in enumerate(line):
                    if key != "#":
                        continue
                    for sy in range(scale):
                        py = y + gy * scale + sy
                        for sx in range(scale):
                            self.plot(x + (index * 8 + gx) * scale + sx, py, row_colour(py) if row_colour else colour)

    def cells(self):
        """Each 8x8 cell's colour numbers, row by row, in reading order, with its place."""
        for y in range(0, self.height, 8):
            for x in range(0, self.width, 8):
                yield x, y, tuple(self.rows[y + row][x + column] for row in range(8) for column in range(8))


def check_zx(canvas):
    """The Spectrum's rule: two colours a cell (bright black is black), both bright or both normal."""
    for x, y, cell in canvas.cells():
        colours = {0 if colour & 7 == 0 else colour for colour in cell}
        if len(colours) > 2:
            raise SystemExit("the cell at x %d, y %d has colours %s" % (x, y, sorted(colours)))
        if len({colour >> 3 for colour in colours if colour != 0}) > 1:
            raise SystemExit("the cell at x %d, y %d mixes bright and normal: %s" % (x, y, sorted(colours)))


def check_msx(canvas):
    """The MSX's rule: two colours each row of 8 pixels, from the left edge of each cell."""
    for y, row in enumerate(canvas.rows):
        for x in range(0, canvas.width, 8):
            if len(set(row[x:x + 8])) > 2:
                raise SystemExit("the row at x %d, y %d has colours %s" % (x, y, sorted(set(row[x:x + 8]))))


def distinct_cells(canvas):
    return len({cell for _, _, cell in canvas.cells()})


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, canvas, palette, clear=None):
    """A 4-bit indexed PNG, `palette` as (red, green, blue) by colour number;
    index `clear`, when given, transparent."""
    raw = bytearray()
    for row in canvas.rows:
        raw.append(0)  # no filter
        for x in range(0, canvas.width, 2):
            raw.append(row[x] << 4 | row[x + 1])
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.width, canvas.height, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(colour) for colour in palette))
    if clear is not None:
        png += chunk(b"tRNS", bytes([255] * clear + [0]))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)
