/*
 * Checks tile indexes against offsets worked out separately from the code lengths of the plain
 * reference coder. An index is one byte with log2 of the spacing, then a 16-bit bit offset, low
 * byte first, for the first tile of every block. BuildTileIndex answers a refusal with an empty
 * index and fills in an IndexRefusal; TileIndexFault gives nullopt for a matching index and
 * otherwise the text of the first fault, so the tests pin down the order of its checks too.
 */
#include "codec/tile_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testing/random_tiles.h"
#include "testing/reference_tile_code.h"

namespace quillo {
namespace {

std::vector<Tile> RandomTiles(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Tile> tiles(count);
  for (Tile& tile : tiles) tile = testing::RandomTile(random);
  return tiles;
}

// The index as the layout states it, from the lengths of the plain
// reference's codes.
std::vector<uint8_t> ExpectedIndex(const std::vector<Tile>& tiles, int log2_spacing) {
  std::vector<uint8_t> index{static_cast<uint8_t>(log2_spacing)};
  size_t bit = 0;
  for (size_t t = 0; t < tiles.size(); ++t) {
    // The entry is noted before this tile's length is added, so it is where the tile's code starts
    // and the first entry is bit 0.
    if (t % (size_t{1} << log2_spacing) == 0) {
      // Bit 300 is stored as 44, 1. The casts drop whatever lies above 16 bits, so the expectation
      // holds only for offsets up to 65535.
      index.push_back(static_cast<uint8_t>(bit));
      index.push_back(static_cast<uint8_t>(bit >> 8));
    }
    bit += testing::ReferenceEncode(tiles[t]).bits.size();
  }
  return index;
}

TEST(TileIndexTest, EntriesAreTheBitOffsetsOfEveryKthTileCode) {
  const std::vector<Tile> all = RandomTiles(700, 3);
  // The counts sit on both sides of block edges: at K = 128, 128 tiles take one entry (3 bytes)
  // and 129 take two (5 bytes). No tiles at all leave just the spacing byte.
  for (size_t count : {0, 1, 2, 7, 8, 9, 127, 128, 129, 700}) {
    const std::vector<Tile> tiles(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
    const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
    for (int log2 = 0; log2 <= 7; ++log2) {
      const std::string what = std::to_string(count) + " tiles, K = " + std::to_string(1 << log2);
      const std::vector<uint8_t> index =
          BuildTileIndex(stream, static_cast<int64_t>(count), int64_t{1} << log2);
      EXPECT_EQ(index, ExpectedIndex(tiles, log2)) << what;
      EXPECT_EQ(TileIndexFault(stream, static_cast<int64_t>(count), index), std::nullopt) << what;
    }
  }
}

TEST(TileIndexTest, SpacingsOtherThanPowersOfTwoUpTo128AreRefused) {
  for (int64_t spacing : {0, 3, 6, 100, 256, -8}) {
    IndexRefusal refusal{};
    // Even an index of no tiles holds its spacing byte, so an empty result here means a refusal.
    // With no tiles and no stream, the spacing is all there is to refuse.
    EXPECT_TRUE(BuildTileIndex({}, 0, spacing, &refusal).empty()) << spacing;
    EXPECT_EQ(refusal.kind, IndexRefusal::kSpacing) << spacing;
    EXPECT_EQ(refusal.message, "an index takes an entry every 1, 2, 4, 8, 16, 32, 64 or 128 tiles, not " +
                                   std::to_string(spacing));
  }
}

// Raw codes take 67 bits: 978 of them end at bit 65,526, 979 at 65,593.
TEST(TileIndexTest, StreamsEndingPastBit65535AreRefusedWithTheTileCountThatFits) {
  std::mt19937 random(8);
  std::vector<Tile> raw;
  while (raw.size() < 979) {
    const Tile tile = testing::RandomTile(random);
    if (testing::ReferenceEncode(tile).tile_class == kRaw) raw.push_back(tile);
  }
  const std::vector<uint8_t> stream = testing::ReferenceStream(raw);
  IndexRefusal refusal{};
  // The last entry, for tile 976, would be bit 65392 and fit; the refusal goes by where the last
  // code ends.
  EXPECT_TRUE(BuildTileIndex(stream, 979, 8, &refusal).empty());
  EXPECT_EQ(refusal.kind, IndexRefusal::kTooLong);
  EXPECT_EQ(refusal.message,
            "too long to index: its 979 tiles take 65593 bits and an index reaches bit 65535, "
            "enough for the first 978 tiles at most");
  // The stream still holds 979 codes, so codes past the given count do no harm. 978 tiles in
  // blocks of 8 make 122 full blocks and one of 2 tiles, hence 123 entries.
  EXPECT_EQ(BuildTileIndex(stream, 978, 8).size(), 1 + 2 * 123u);
}

TEST(TileIndexTest, AStreamEndingBeforeItsTilesIsRefused) {
  const std::vector<uint8_t> stream = testing::ReferenceStream(RandomTiles(5, 4));
  IndexRefusal refusal{};
  EXPECT_TRUE(BuildTileIndex(stream, 40, 1, &refusal).empty());
  EXPECT_EQ(refusal.kind, IndexRefusal::kCutShort);
  // The stream is too short as well, but the size is checked first: 1 + 2 * 40 = 81 bytes.
  EXPECT_EQ(TileIndexFault(stream, 40, std::vector<uint8_t>{0, 0, 0}),
            "the index holds 3 bytes; 40 tiles in blocks of 1 take 81");
  // 13 bytes are the right size for 6 tiles, so the check gets as far as the stream, which holds
  // tiles 0 to 4 only.
  EXPECT_EQ(TileIndexFault(stream, 6, std::vector<uint8_t>(13, 0)),
            "the stream ends inside the code of tile 5");
}

TEST(TileIndexTest, AWrongIndexIsReportedByItsFirstFault) {
  const std::vector<Tile> tiles = RandomTiles(20, 5);
  const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
  const std::vector<uint8_t> right = ExpectedIndex(tiles, 3);  // 3 entries: tiles 0, 8, 16
  const int64_t tile8 = right[3] | right[4] << 8;
  struct Case {
    const char* what;
    std::vector<uint8_t> index;
    std::string report;
  };
  auto with = [&](size_t at, int delta) {
    std::vector<uint8_t> index = right;
    // The change stays within one byte, without a carry: adding 1 to byte 3 makes entry 1 one bit
    // later only while that byte is below 255, and adding 1 to byte 6 moves entry 2 by 256 bits.
    index[at] = static_cast<uint8_t>(index[at] + delta);
    return index;
  };
  const Case cases[] = {
      {"empty", {}, "the index is empty; its first byte is log2 of the tiles a block"},
      {"log2 K of 8", with(0, 5), "the index's first byte is 8; log2 of the tiles a block is 0 to 7"},
      {"an entry short", std::vector<uint8_t>(right.begin(), right.end() - 2),
       "the index holds 5 bytes; 20 tiles in blocks of 8 take 7"},
      {"another spacing", with(0, -1), "the index holds 7 bytes; 20 tiles in blocks of 4 take 11"},
      {"one bit late", with(3, 1),
       "index entry 1 (tile 8) says bit " + std::to_string(tile8 + 1) + "; the tile's code starts at bit " +
           std::to_string(tile8)},
      {"high byte wrong", with(6, 1),
       "index entry 2 (tile 16) says bit " + std::to_string((right[5] | right[6] << 8) + 256) +
           "; the tile's code starts at bit " + std::to_string(right[5] | right[6] << 8)},
  };
  for (const Case& c : cases) EXPECT_EQ(TileIndexFault(stream, 20, c.index), c.report) << c.what;
}

}  // namespace
}  // namespace quillo
