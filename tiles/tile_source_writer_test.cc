#include "tiles/tile_source_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testing/reference_tile_code.h"

namespace quillo {
namespace {

// What a writer hands over, block by block.
struct Written {
  std::vector<std::string> blocks;
  std::string All() const {
    std::string all;
    for (const std::string& block : blocks) all += block;
    return all;
  }
};

WriteBytes Into(Written& written) {
  return [&written](std::string_view lines) { written.blocks.emplace_back(lines); };
}

TEST(TileSourceWriterTest, RowLinesInBothLayouts) {
  struct Case {
    uint8_t row;
    const char* digits;
  };
  const Case cases[] = {
      {0x00, "00000000"}, {0x01, "00000001"}, {0x80, "10000000"}, {0xFF, "11111111"}, {0x5A, "01011010"}};
  for (const Case& c : cases) {
    Written data, tile;
    TileSourceWriter data_writer(Syntax::kGnu, RowLayout::kData, Into(data));
    TileSourceWriter tile_writer(Syntax::kGnu, RowLayout::kTile, Into(tile));
    data_writer.Rows({&c.row, 1});
    tile_writer.Rows({&c.row, 1});
    data_writer.Finish();
    tile_writer.Finish();
    EXPECT_EQ(data.All(), std::string(" .db %") + c.digits + "\r\n");
    EXPECT_EQ(tile.All(), std::string("              .db %") + c.digits + "\r\n");
  }
}

TEST(TileSourceWriterTest, LinesAndTilesInOrderAcrossBlocks) {
  // Enough tiles for several blocks, given in calls of different sizes, a
  // line between them and one longer than a block; the numbers grow by a
  // digit at 10, 100, 1000 and 10000.
  std::vector<uint8_t> rows;
  rows.reserve(size_t{8} * 20000);
  for (int i = 0; i < 8 * 20000; ++i) rows.push_back(static_cast<uint8_t>(i * 37));
  const std::string long_line(3 << 20, 'x');
  std::string expected = ";TILES.BIN \r\n";
  for (size_t t = 0; t < 20000; ++t) {
    if (t == 10000) expected += long_line + "\r\n";
    expected += "; Tile " + std::to_string(t) + "\r\n";
    for (size_t r = 0; r < 8; ++r) {
      const uint8_t row = rows[8 * t + r];
      expected += "              .db %" + testing::TextOfRow(row) + "\r\n";
    }
  }
  expected += "\r\n";
  for (size_t threads : {1, 2}) {
    Written written;
    TileSourceWriter writer(Syntax::kGnu, RowLayout::kTile, Into(written), threads);
    writer.Line(";TILES.BIN ");
    writer.Tiles({rows.data(), 8});
    writer.Tiles({rows.data() + 8, size_t{8} * 9999});
    writer.Line(long_line);
    writer.Tiles({rows.data() + size_t{8} * 10000, size_t{8} * 10000});
    writer.Line("");
    writer.Finish();
    ASSERT_TRUE(written.All() == expected) << threads << " writing threads";
    // Every block but the last is large enough to pass the output file's
    // buffer by.
    ASSERT_GT(written.blocks.size(), 2u);
    for (size_t b = 0; b + 1 < written.blocks.size(); ++b) EXPECT_GE(written.blocks[b].size(), 1u << 20) << b;
  }
}

TEST(TileSourceWriterTest, AFailedWriteReachesTheCaller) {
  // Written by Finish() itself, and from the writing threads.
  for (size_t threads : {1, 2}) {
    for (size_t size : {size_t{1}, size_t{1} << 20}) {
      TileSourceWriter writer(
          Syntax::kGnu, RowLayout::kData, [](std::string_view) { throw std::runtime_error("disk full"); },
          threads);
      const std::vector<uint8_t> rows(size);
      EXPECT_THROW(
          {
            writer.Rows(rows);
            writer.Finish();
          },
          std::runtime_error)
          << size << " rows, " << threads << " writing threads";
    }
  }
}

}  // namespace
}  // namespace quillo
