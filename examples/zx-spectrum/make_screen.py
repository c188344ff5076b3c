#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
# Copyright (c) 2026 the Quillo tile tools authors; the licence's text is in
# LICENSE (installed: doc/quillo-tiles/copyright).
"""Writes examples/zx-spectrum/screen.png: a game screen for the ZX Spectrum,
256x192, a night with a moon over brick platforms, in the Spectrum's colours
(palette index = colour number: 0-7 normal, 8-15 bright, 8 black), two
colours in each 8x8 cell, both bright or both normal, black with either;
bricks, grass and sky repeat, as a game's tiles do. It checks the rule
before it writes.
    python3 examples/zx-spectrum/make_screen.py [OUTPUT]
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import screen_art  # noqa: E402

BLACK, BLUE, RED, MAGENTA, GREEN, CYAN, YELLOW, WHITE = range(8)
BRIGHT = 8
PALETTE = [(0xD7 if n & 2 else 0, 0xD7 if n & 4 else 0, 0xD7 if n & 1 else 0) for n in range(8)]
PALETTE += [(0xFF if n & 2 else 0, 0xFF if n & 4 else 0, 0xFF if n & 1 else 0) for n in range(8)]

BRICK = ["########", "#...#...", "#...#...", "########", "..#...#.", "..#...#.", "########", "........"]
GRASS = ["........", "#...#..#", "#.#.##.#", "########", "########", "##.###.#", "#...#...", "........"]
DIRT = ["########", "##.#####", "#...####", "########", "#####.##", "####...#", "########", "#.######"]
WAVES = ["........", ".##.....", "#..#..##", "....##..", "........", ".....##.", "##..#..#", "..##...."]
LADDER = ["#......#", "#......#", "########", "#......#", "#......#", "#......#", "########", "#......#"]
COIN = ["........", "..####..", ".##..##.", ".#.##.#.", ".#.##.#.", ".##..##.", "..####..", "........"]
HEART = ["........", ".##.##..", "#######.", "#######.", ".#####..", "..###...", "...#....", "........"]
HERO = ["......####......", ".....######.....", ".....#.##.#.....", ".....######.....", "......####......",
        "....########....", "...##########...", "..###.####.###..", "..##..####..##..", "......####......",
        "......####......", ".....##..##.....", ".....##..##.....", "....###..###....", "....##....##....",
        "...###....###..."]
GHOST = ["......####......", "....########....", "...##########...", "..###..##..###..", "..##....##...##.",
         "..###..##..###..", ".##############.", ".##############.", ".######..######.", ".#####....#####.",
         ".##############.", ".##############.", ".##############.", ".##.###..###.##.", ".#...##..##...#.",
         "................"]


TREE = ["..........######..............",
        ".......############.............",
        ".....################...........",
        "....#####.############..........",
        "...#####.##############.........",
        "..######.###############........",
        "..##########.############.......",
        ".#####.######.############......",
        ".######.####.#############......",
        ".##############.##########......",
        "..#############..#########......",
        "..#####.##################......",
        "...#####.###.############.......",
        "....##########.#########........",
        "......####.############.........",
        ".........###########............"]
TRUNK = ["....#....#..#...", ".....#..#..#....", ".....##.#.#.....", "......####......", "......###......."]
TRUNK += ["......###.......", ".....####.......", ".....###........", "......###.......", "......####......"] * 4
TRUNK += ["......###.......", ".....####.......", "....#####.......", "....######......", "...########.....",
          "..##########....", ".############..."]


def tiles(canvas, drawing, colour, x, y, across, down, ground=BLACK):
    """`drawing` (8x8) in every cell of a block, '#' in `colour` on `ground`."""
    for row in range(down):
        for column in range(across):
            canvas.fill(x + column * 8, y + row * 8, 8, 8, ground)
            canvas.draw(x + column * 8, y + row * 8, drawing, {"#": colour})


def status(canvas):
    canvas.text(8, 0, "QUILLO", BRIGHT + YELLOW)
    canvas.text(152, 0, "SCORE 004200", BRIGHT + WHITE)
    for index in range(3):
        canvas.draw(8 + index * 8, 8, HEART, {"#": BRIGHT + RED})
    canvas.text(168, 8, "HI 012800", CYAN)


def moon(canvas):
    centre_x, centre_y, radius = 216, 44, 15
    for y in range(centre_y - radius, centre_y + radius + 1):
        for x in range(centre_x - radius, centre_x + radius + 1):
            if (x - centre_x) ** 2 + (y - centre_y) ** 2 <= radius * radius:
                canvas.plot(x, y, BRIGHT + YELLOW)
    for x, y, size in ((209, 37, 3), (222, 50, 4), (223, 36, 2), (207, 50, 2)):
        canvas.fill(x, y, size, size - 1, BLACK)


def level(canvas):
    tiles(canvas, BRICK, RED, 16, 64, 9, 1)          # the top left platform
    tiles(canvas, BRICK, RED, 152, 104, 12, 1)       # the right one
    tiles(canvas, BRICK, RED, 48, 136, 10, 1)        # the low one
    tiles(canvas, LADDER, YELLOW, 64, 72, 1, 8)      # from the top platform to the low one
    tiles(canvas, LADDER, YELLOW, 216, 112, 1, 7)    # from the right one to the ground
    for x, y in ((24, 56), (40, 56), (56, 56), (160, 96), (200, 96), (224, 96), (80, 128), (120, 128)):
        canvas.draw(x, y, COIN, {"#": BRIGHT + YELLOW})
    canvas.draw(96, 120, HERO, {"#": BRIGHT + CYAN})
    canvas.draw(176, 88, GHOST, {"#": BRIGHT + MAGENTA})
    canvas.draw(0, 120, TREE, {"#": BRIGHT + GREEN})
    canvas.draw(2, 136, TRUNK, {"#": RED})
    # The ground, with a pond in it.
    tiles(canvas, GRASS, BRIGHT + GREEN, 0, 168, 14, 1)
    tiles(canvas, GRASS, BRIGHT + GREEN, 184, 168, 9, 1)
    tiles(canvas, DIRT, YELLOW, 0, 176, 14, 2, RED)
    tiles(canvas, DIRT, YELLOW, 184, 176, 9, 2, RED)
    tiles(canvas, WAVES, CYAN, 112, 168, 9, 3, BLUE)


def stars(canvas):
    """Stars in cells that hold nothing else, a few of them bright."""
    empty = [(x, y) for x, y, cell in canvas.cells() if 16 <= y < 160 and not any(cell)]
    places = random.Random(48)
    for x, y in places.sample(empty, 40):
        if places.random() < 0.3:
            canvas.draw(x + places.randrange(1, 6), y + places.randrange(1, 6), [".#.", "###", ".#."],
                        {"#": BRIGHT + WHITE})
        else:
            canvas.plot(x + places.randrange(8), y + places.randrange(8), WHITE)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen.png")
    canvas = screen_art.Canvas(256, 192, BLACK)
    for part in (status, moon, level, stars):
        part(canvas)
    screen_art.check_zx(canvas)
    screen_art.write_png(out, canvas, PALETTE)
    print("%s: %d distinct tiles" % (out, screen_art.distinct_cells(canvas)))


main()
