// compress's output through decompress: the tiles come back in TALVEN's
// layout, row for row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/tile_encoder.h"
#include "common/run.h"
#include "compressor/compress_run.h"
#include "compressor/scanner.h"
#include "decoder/decompress_run.h"
#include "testing/fake_console.h"
#include "testing/tile_source_text.h"
#include "testing/tool_test.h"

namespace quillo {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Runs both tools in a folder of their own, as if started there.
class SourceRoundTripTest : public testing::ToolTest {
 protected:
  int Compress(std::string_view command_line) {
    const CommandLine line = CommandLineText(command_line);
    return RunTool(kCompressModule, {"\r", "\r"}, [&](Console& c) { RunCompressor(c, line); });
  }
  int Decompress(std::string_view command_line) {
    const CommandLine line = CommandLineText(command_line);
    return RunTool(kDecompressModule, {}, [&](Console&) { RunDecompress(line); });
  }
};

TEST_F(SourceRoundTripTest, RandomTilesOfEveryClassComeBackInOrder) {
  std::mt19937 random(6);
  // Rows from a small pool make repeats and solid rows likely, shuffled
  // pairs of four rows make 4-sim tiles, random rows raw ones; enough tiles
  // that lines and tile codes cross the reader's blocks.
  const TileRow pool[] = {0x00, 0xFF, 0x18, 0x3C, 0x7E, 0x81, 0x42, 0x24};
  std::vector<Tile> tiles(30000);
  std::array<int, kTileClassCount> classes{};
  for (size_t t = 0; t < tiles.size(); ++t) {
    Tile& tile = tiles[t];
    if (t % 6 == 0) {
      for (TileRow& row : tile) row = static_cast<TileRow>(random());
    } else if (t % 6 == 1) {
      for (int i = 0; i < 8; ++i) tile[i] = pool[2 + i / 2];
      std::shuffle(tile.begin(), tile.end(), random);
    } else {
      const int spread = 1 + static_cast<int>(t % 8);
      for (TileRow& row : tile) row = pool[random() % spread];
    }
    ++classes[ClassifyTile(tile)];
  }
  for (int c = 0; c < kTileClassCount; ++c) ASSERT_GT(classes[c], 100) << "class " << c;
  WriteFile("tiles.z80", testing::TalvenSource(tiles));
  ASSERT_EQ(Compress("tiles.z80 packed.z80"), 0) << Transcript();
  ASSERT_GT(std::filesystem::file_size("packed.z80"), 4 * LineReader::kBlockSize);
  ASSERT_EQ(Decompress("packed.z80 back.z80"), 0) << Transcript();
  EXPECT_TRUE(ReadFile("back.z80") == testing::DecompressedSource(tiles));
}

// The real tile sources kept for tests (with their licences).
std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(QUILLO_SOURCE_DIR) / "tests" / "corpus";
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (entry.is_regular_file() && (extension == ".asm" || extension == ".z80"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(SourceRoundTripTest, RealSourcesComeBackRowForRow) {
  const auto files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus of real tile sources (tests/corpus) here";
  size_t all_tiles = 0;
  for (const auto& file : files) {
    const std::string source = ReadFile(file.string());
    const std::vector<Tile> tiles = testing::TilesOfRows(FindTileRows(source));
    all_tiles += tiles.size();
    WriteFile("source.z80", source);
    ASSERT_EQ(Compress("source.z80 packed.z80"), 0) << file << Transcript();
    ASSERT_EQ(Decompress("packed.z80 back.z80"), 0) << file << Transcript();
    EXPECT_EQ(ReadFile("back.z80"), testing::DecompressedSource(tiles)) << file;
  }
  EXPECT_GT(all_tiles, 0u);
}

}  // namespace
}  // namespace quillo
