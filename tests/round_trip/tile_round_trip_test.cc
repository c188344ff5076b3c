// Tiles through the encoder and back through the host decoder.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/bit_stream.h"
#include "codec/tile_decoder.h"
#include "codec/tile_encoder.h"

namespace quillo {
namespace {

TEST(TileRoundTripTest, RandomTilesOfEveryClassReadBackInOrder) {
  std::mt19937 random(1234);
  // Rows from a small pool make repeats, solid rows and every class likely.
  const TileRow pool[] = {0x00, 0xFF, 0x18, 0x3C, 0x7E, 0x81, 0x42, 0x24};
  std::vector<Tile> tiles;
  std::vector<int64_t> code_ends;
  BitStream stream;
  TileStats stats;
  for (int t = 0; t < 5000; ++t) {
    Tile tile;
    const int spread = 1 + t % 8;
    for (TileRow& row : tile) {
      row = t % 5 == 0 ? static_cast<TileRow>(random()) : pool[random() % spread];
    }
    tiles.push_back(tile);
    CompressTile(tile, stream, stats);
    code_ends.push_back(stream.Size());
  }
  for (int k = 0; k < kTileClassCount; ++k) EXPECT_GT(stats.classes[k], 0) << "class " << k;
  stream.PadToByte();
  std::vector<uint8_t> bytes;
  for (int64_t i = 0; i < stream.Size() / 8; ++i) bytes.push_back(stream.Byte(i));
  BitReader reader(bytes);
  for (size_t t = 0; t < tiles.size(); ++t) {
    auto decoded = DecodeTile(reader);
    ASSERT_TRUE(decoded.has_value()) << "tile " << t;
    ASSERT_EQ(decoded->tile, tiles[t]) << "tile " << t;
    ASSERT_EQ(decoded->tile_class, ClassifyTile(tiles[t])) << "tile " << t;
    // Each code ends where the encoder ended it.
    ASSERT_EQ(reader.Position(), code_ends[t]) << "tile " << t;
  }
}

}  // namespace
}  // namespace quillo
