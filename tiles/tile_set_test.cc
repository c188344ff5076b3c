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

}  // namespace
}  // namespace quillo
