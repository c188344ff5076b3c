#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
# Copyright (c) 2026 the Quillo tile tools authors; the licence's text is in
# LICENSE (installed: doc/quillo-tiles/copyright).
"""Writes examples/msx/screen.png: a title screen for the MSX1's Screen 2,
256x192, a sunset over the sea under the title, in the TMS9918's colours
(palette index = colour number), two colours in each row of 8 pixels and
at most 256 distinct tiles, which it checks before it writes.
    python3 examples/msx/make_screen.py [OUTPUT]
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import screen_art  # noqa: E402

PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0x00), (0x21, 0xC8, 0x42), (0x5E, 0xDC, 0x78),
           (0x54, 0x55, 0xED), (0x7D, 0x76, 0xFC), (0xD4, 0x52, 0x4D), (0x42, 0xEB, 0xF5),
           (0xFC, 0x55, 0x54), (0xFF, 0x79, 0x78), (0xD4, 0xC1, 0x54), (0xE6, 0xCE, 0x80),
           (0x21, 0xB0, 0x3B), (0xC9, 0x5B, 0xBA), (0xCC, 0xCC, 0xCC), (0xFF, 0xFF, 0xFF)]
BLACK, DARK_BLUE, LIGHT_BLUE, DARK_RED, CYAN, MEDIUM_RED, LIGHT_RED = 1, 4, 5, 6, 7, 8, 9
DARK_YELLOW, LIGHT_YELLOW, MAGENTA, WHITE = 10, 11, 13, 15

HORIZON = 112
SUN_X, SUN_RADIUS = 128, 32


# A blend from one colour (".") to the next ("#") over 8 rows: a quarter,
# a half, three quarters, each twice, offset so that they interleave.
BLEND = ["........", "#...#...", "..#...#.", "#.#.#.#.", ".#.#.#.#", "###.###.", "#.###.##", "########"]


def sky(canvas):
    canvas.fill(0, 0, 256, 48, DARK_BLUE)
    blends = [(DARK_BLUE, MAGENTA), (MAGENTA, DARK_RED), (DARK_RED, MEDIUM_RED), (MEDIUM_RED, LIGHT_RED)]
    for band, (top, bottom) in enumerate(blends):
        for row in range(8):
            for x in range(256):
                canvas.plot(x, 48 + band * 8 + row, bottom if BLEND[row][x % 8] == "#" else top)
    canvas.fill(0, 80, 256, HORIZON - 80, LIGHT_RED)


def stars(canvas):
    shapes = [(["#"], WHITE), (["#"], LIGHT_YELLOW), ([".#.", "###", ".#."], WHITE), (["#.#", ".#.", "#.#"], CYAN)]
    places = random.Random(1982)
    free = [(x, y) for y in (0, 40) for x in range(0, 256, 8)]
    free += [(x, y) for y in (8, 16, 24, 32) for x in (0, 40, 80, 120, 160, 200, 240)]
    for x, y in places.sample(free, 26):
        drawing, colour = shapes[places.randrange(len(shapes))]
        canvas.draw(x + 2, y + 2, drawing, {"#": colour})


def title(canvas):
    def gradient(y):
        return [LIGHT_YELLOW, LIGHT_YELLOW, DARK_YELLOW, LIGHT_RED, MEDIUM_RED, MAGENTA, MAGENTA][(y - 8) // 4]
    for index, letter in enumerate("QUILLO"):
        canvas.text(8 + index * 40, 8, letter, None, scale=4, row_colour=gradient)


def sun(canvas):
    gaps = {97, 101, 102, 105, 106, 107, 109, 110, 111}
    for y in range(HORIZON - SUN_RADIUS, HORIZON):
        if y in gaps:
            continue
        half = int((SUN_RADIUS ** 2 - (HORIZON - y - 0.5) ** 2) ** 0.5)
        canvas.fill(SUN_X - half, y, 2 * half, 1, LIGHT_YELLOW if y < 96 else DARK_YELLOW)


def islands(canvas):
    for x in range(0, 72):
        height = int(14 - (x / 72) ** 2 * 12) if x > 8 else 14
        canvas.fill(x, HORIZON - height, 1, height, BLACK)
    for x in range(184, 248):
        height = int(6 * (1 - ((x - 216) / 32) ** 2)) + 1
        canvas.fill(x, HORIZON - height, 1, height, BLACK)
    palm = ["....####..##.....",
            "..##....###..##..",
            ".#.....#####...#.",
            "......##.#.##....",
            ".....##..#..##...",
            "....#....#....#..",
            ".........#.......",
            "........#........",
            "........#........",
            "........#........",
            ".......##........",
            ".......#.........",
            ".......#.........",
            "......##.........",
            "......#.........."]
    canvas.draw(200, HORIZON - 6 - len(palm), palm, {"#": BLACK})


def gulls(canvas):
    gull = ["##...##", "..#.#..", "...#..."]
    for x, y in ((168, 84), (182, 90), (62, 88)):
        canvas.draw(x, y, gull, {"#": BLACK})


def boat(canvas):
    sails = ["....#.......",
             "....##......",
             "....###.....",
             "...#####....",
             "...######...",
             "..#######...",
             "..########..",
             ".#########..",
             ".##########."]
    hull = ["############", ".##########.", "..########.."]
    canvas.draw(40, 121, sails, {"#": WHITE})
    canvas.draw(40, 130, hull, {"#": BLACK})


def sea(canvas):
    canvas.fill(0, HORIZON, 256, 64, DARK_BLUE)
    for y in range(HORIZON, HORIZON + 64):
        depth = y - HORIZON
        if depth % 3 == 0:
            half = max(4, 30 - depth // 3)
            colour = LIGHT_YELLOW if depth < 24 else DARK_YELLOW
            for x in range(SUN_X - half, SUN_X + half):
                if (x + depth * 5) % 12 < 9:
                    canvas.plot(x, y, colour)
        elif depth % 6 == 1:
            for x in range(256):
                if abs(x - SUN_X) > 40 and not 32 <= x < 56 and (x + depth * 3) % 32 < 5:
                    canvas.plot(x, y, LIGHT_BLUE)


def caption(canvas):
    canvas.fill(0, 176, 256, 16, BLACK)
    words = "MADE WITH QUILLO TILE TOOLS"
    canvas.text((256 - 8 * len(words)) // 16 * 8, 180, words, WHITE)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen.png")
    canvas = screen_art.Canvas(256, 192, DARK_BLUE)
    for part in (sky, stars, title, sun, islands, gulls, sea, boat, caption):
        part(canvas)
    screen_art.check_msx(canvas)
    tiles = screen_art.distinct_cells(canvas)
    if tiles > 256:
        raise SystemExit("%d distinct tiles, more than the 256 a third of Screen 2 holds" % tiles)
    screen_art.write_png(out, canvas, PALETTE, clear=0)
    print("%s: %d distinct tiles" % (out, tiles))


main()
