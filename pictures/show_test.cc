/*
 * Checks the exact text drawn for small tiles whose rows are easy to read as bits. Show runs a
 * whole TileShow, from Add to Finish, and returns all it wrote, so the drawing tests also cover
 * tiles that arrive in pieces.
 */
#include "pictures/show.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo {
namespace {

std::string Show(const std::string& tiles, const ShowLayout& layout) {
  std::string text;
  TileShow show(layout, [&](std::string_view bytes) { text += bytes; });
  // Handed on in two pieces, split inside a tile.
  const size_t half = tiles.size() / 2 + 3;
  // Eight bytes come as 7 and 1. With no bytes min gives 0, so Add gets an empty span and the
  // second call is skipped.
  show.Add(std::span(reinterpret_cast<const uint8_t*>(tiles.data()), std::min(half, tiles.size())));
  if (half < tiles.size())
    show.Add(std::span(reinterpret_cast<const uint8_t*>(tiles.data()) + half, tiles.size() - half));
  show.Finish();
  return text;
}

// Rows: full, empty; right half, left half; stripes twice; corners, middle.
const std::string kTile("\xff\x00\x0f\xf0\xaa\xaa\x81\x18", 8);
const std::string kEmpty(8, '\0');

TEST(ShowTest, HalfBlocksHoldTwoRowsTheUpperOneEven) {
  // 0x0f over 0xf0 gives four lower halves, then four upper ones. 0xaa twice gives full blocks at
  // even x, and the blank at x 7 is cut off.
  EXPECT_EQ(Show(kTile, {}),
            "▀▀▀▀▀▀▀▀\n"
            "▄▄▄▄▀▀▀▀\n"
            "█ █ █ █\n"
            "▀  ▄▄  ▀\n");
}

TEST(ShowTest, AsciiDrawsOneLineAPixelRow) {
  EXPECT_EQ(Show(kTile, {.ascii = true}),
            "########\n"
            "........\n"
            "....####\n"
            "####....\n"
            "#.#.#.#.\n"
            "#.#.#.#.\n"
            "#......#\n"
            "...##...\n");
}

TEST(ShowTest, ColumnsMakeBandsWithABlankLineBetween) {
  // The 24 bytes come as 15 and 9: the second Add completes the band at 16 and draws it, and
  // Finish draws the third tile.
  EXPECT_EQ(Show(kTile + kEmpty + kTile, {.columns = 2, .ascii = true}),
            "######## ........\n"
            "........ ........\n"
            "....#### ........\n"
            "####.... ........\n"
            "#.#.#.#. ........\n"
            "#.#.#.#. ........\n"
            "#......# ........\n"
            "...##... ........\n"
            "\n"
            "########\n"
            "........\n"
            "....####\n"
            "####....\n"
            "#.#.#.#.\n"
            "#.#.#.#.\n"
            "#......#\n"
            "...##...\n");
}

TEST(ShowTest, NumbersStandAboveTheirTilesCountingOn) {
  std::string tiles;
  for (int i = 0; i < 12; ++i) tiles += kTile;
  // Eleven columns put 10 at the end of the first band, where it gets no padding, and 11 alone in
  // the second.
  const std::string text = Show(tiles, {.columns = 11, .numbers = true, .ascii = true});
  std::string expected =
      "0        1        2        3        4        5        6        7        8        9        10\n";
  for (uint8_t row : kTile) {
    std::string line;
    for (int x = 0; x < 8; ++x) line += (row & (0x80 >> x)) ? '#' : '.';
    std::string band_line = line;
    for (int i = 1; i < 11; ++i) band_line += " " + line;
    expected += band_line + "\n";
  }
  expected += "\n11\n";
  expected += Show(kTile, {.ascii = true});
  EXPECT_EQ(text, expected);
}

TEST(ShowTest, LinesEndAtTheirLastInk) {
  // An empty tile last in the band, and an empty row: nothing but the line end.
  EXPECT_EQ(Show(kTile + kEmpty, {.columns = 2}),
            "▀▀▀▀▀▀▀▀\n"
            "▄▄▄▄▀▀▀▀\n"
            "█ █ █ █\n"
            "▀  ▄▄  ▀\n");
  // On the first line find_last_not_of finds nothing and gives npos; npos + 1 is 0, so the erase
  // empties the text.
  EXPECT_EQ(Show(kEmpty, {}), "\n\n\n\n");
}

TEST(ShowTest, NoTilesDrawNothing) { EXPECT_EQ(Show("", {}), ""); }

TEST(ShowTest, TilesAcrossFitTheWidthWithOneColumnBetween) {
  const struct {
    // 79 and 80 lie on either side of a step, as do 16 and 17; 0 and 1 are raised to one tile.
    uint32_t width;
    uint32_t tiles;
  } cases[] = {{80, 9}, {79, 8}, {89, 10}, {16, 1}, {17, 2}, {1, 1}, {0, 1}, {200, 22}};
  for (const auto& c : cases) EXPECT_EQ(TilesAcross(c.width), c.tiles) << c.width;
}

}  // namespace
}  // namespace quillo
