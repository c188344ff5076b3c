#include "tiles/tile_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

namespace quillo {
namespace {

// Records handed over in pieces of every size come back whole and in
// order, also past the end of a block; a piece's part record is no record.
TEST(TileBlocksTest, RecordsComeBackInOrderAcrossBlocks) {
  for (size_t record_bytes : {size_t{1}, kTileShape.Bytes(), size_t{24}}) {
    std::vector<uint8_t> bytes(20000 * record_bytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    TileBlocks blocks(record_bytes);
    for (size_t at = 0, piece = 1; at < bytes.size(); piece = piece * 3 % 9973 + 1) {
      const size_t size = std::min(piece * record_bytes, bytes.size() - at);
      blocks.Add(std::span(bytes).subspan(at, size));
      at += size;
    }
    ASSERT_EQ(blocks.Count(), 20000u) << record_bytes;
    for (uint64_t n = 0; n < blocks.Count(); ++n) {
      const auto record = blocks.At(n);
      ASSERT_TRUE(
          std::equal(record.begin(), record.end(), bytes.begin() + static_cast<ptrdiff_t>(n * record_bytes)))
          << record_bytes << " bytes a record, record " << n;
    }
  }
  TileBlocks blocks(8);
  blocks.Add(std::vector<uint8_t>(13, 1));
  EXPECT_EQ(blocks.Count(), 1u);
}

ColourTile TileOf(uint32_t seed, uint8_t colour = 0) {
  ColourTile tile;
  for (size_t row = 0; row < kTileBytes; ++row)
    tile.pattern[row] = static_cast<uint8_t>(seed >> (row % 4 * 8));
  tile.colours[0] = colour;
  return tile;
}

// The same pattern and colours are one tile, whichever comes between; the
// colours alone tell two apart; the numbers go in order of first coming,
// past the table's growth, up to the 16-bit limit.
TEST(DistinctTilesTest, NumbersEachTileByItsFirstComing) {
  DistinctTiles distinct;
  EXPECT_EQ(distinct.Add(TileOf(7)), 0u);
  EXPECT_EQ(distinct.Add(TileOf(7, 0x38)), 1u);
  EXPECT_EQ(distinct.Add(TileOf(7)), 0u);
  EXPECT_EQ(distinct.Add(TileOf(7, 0x38)), 1u);
  for (uint32_t n = 2; n < DistinctTiles::kMostDistinct; ++n)
    ASSERT_EQ(distinct.Add(TileOf(n * 2654435761U)), n);
  EXPECT_EQ(distinct.Count(), DistinctTiles::kMostDistinct);
  EXPECT_EQ(distinct.Add(TileOf(1000 * 2654435761U)), 1000u);
  EXPECT_EQ(distinct.Add(TileOf(1, 1)), std::nullopt) << "a 16-bit entry names no more";
  EXPECT_EQ(distinct.Tiles()[1], TileOf(7, 0x38));
}

// A 4x4-cell picture cut in 2x2-cell blocks gives its cells as 0 1 4 5,
// 2 3 6 7, ...: each tile goes back to its cell in reading order.
TEST(CellOfTileTest, PutsBlockOrderBackInReadingOrder) {
  const CellGrid grid{4, 4, 2, 2};
  const uint64_t cells[] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
  for (uint64_t place = 0; place < 16; ++place) EXPECT_EQ(CellOfTile(grid, place), cells[place]) << place;
  const CellGrid rows{3, 2, 1, 1};
  for (uint64_t place = 0; place < 6; ++place) EXPECT_EQ(CellOfTile(rows, place), place);
  const CellGrid tall{2, 4, 1, 2};  // blocks a cell wide, two high: 0 2 1 3 4 6 5 7
  const uint64_t tall_cells[] = {0, 2, 1, 3, 4, 6, 5, 7};
  for (uint64_t place = 0; place < 8; ++place) EXPECT_EQ(CellOfTile(tall, place), tall_cells[place]);
}

TEST(MapBytesTest, AByteAnEntryUpTo256TilesElseTwoLowFirst) {
  const TileMap map{3, 1, {0, 255, 0x1234}};
  EXPECT_EQ(MapEntryBytes(256), 1u);
  EXPECT_EQ(MapEntryBytes(257), 2u);
  EXPECT_EQ(MapBytes(TileMap{2, 1, {0, 255}}, 256), (std::vector<uint8_t>{0, 255}));
  EXPECT_EQ(MapBytes(map, 0x1235), (std::vector<uint8_t>{0, 0, 255, 0, 0x34, 0x12}));
}

}  // namespace
}  // namespace quillo
