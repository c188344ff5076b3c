// The two tools as a user runs them, one after the other on real files:
// binary tiles through TALVEN, then compress with its keys piped, and both
// outputs read by a real Z80 assembler.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "codec/tile_decoder.h"
#include "codec/tile_encoder.h"
#include "testing/process_runner.h"
#include "testing/random_tiles.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

testing::Result RunTalven(const ScopedTempDir& dir, const std::vector<std::string>& args) {
  return testing::RunProcess({.program = QUILLO_TALVEN_BINARY, .args = args, .dir = dir.path()});
}

// compress with both defaults taken by Enter; its screens as a transcript.
testing::Result RunCompress(const ScopedTempDir& dir, const std::vector<std::string>& args) {
  return testing::RunProcess(
      {.program = QUILLO_COMPRESS_BINARY, .args = args, .dir = dir.path(), .keys = "\r\r"});
}

// Random tiles, `per_class` of each class, in random order.
std::vector<Tile> TilesOfEveryClass(int per_class, uint32_t seed) {
  std::mt19937 random(seed);
  std::array<int, kTileClassCount> wanted;
  wanted.fill(per_class);
  std::vector<Tile> tiles;
  while (static_cast<int>(tiles.size()) < per_class * kTileClassCount) {
    const Tile tile = testing::RandomTile(random);
    int& left = wanted[ClassifyTile(tile)];
    if (left > 0) {
      --left;
      tiles.push_back(tile);
    }
  }
  return tiles;
}

std::string TileBytes(const std::vector<Tile>& tiles) {
  std::string bytes;
  for (const Tile& tile : tiles) bytes.append(tile.begin(), tile.end());
  return bytes;
}

// The bytes of the " .db %" lines of a compressed source, after its two
// comment lines; empty with a message in `error` when a line is not one.
std::vector<uint8_t> DataBytes(const std::string& source, std::string& header, std::string& error) {
  std::vector<uint8_t> bytes;
  size_t start = 0;
  int line_number = 0;
  while (start < source.size()) {
    size_t end = source.find("\r\n", start);
    if (end == std::string::npos) {
      error = "text after the last line end";
      return {};
    }
    const std::string line = source.substr(start, end - start);
    start = end + 2;
    if (++line_number <= 2) {
      header += line + "\n";
      continue;
    }
    if (line.size() != 14 || line.compare(0, 6, " .db %") != 0 ||
        line.find_first_not_of("01", 6) != std::string::npos) {
      error = "line " + std::to_string(line_number) + ": " + line;
      return {};
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(6), nullptr, 2)));
  }
  return bytes;
}

TEST(PipelineTest, RandomTilesOfEveryClassComeBackInOrder) {
  ScopedTempDir dir;
  // More than one input block of TALVEN, and five bytes of a last tile that
  // TALVEN fills up with three zero rows.
  std::vector<Tile> tiles = TilesOfEveryClass(2000, 7);
  const std::string partial = "\x81\x42\x24\x18\x3C";
  tiles.push_back(Tile{0x81, 0x42, 0x24, 0x18, 0x3C, 0, 0, 0});
  WriteFile(dir.File("tiles.bin"), TileBytes(tiles).substr(0, (tiles.size() - 1) * 8) + partial);

  const testing::Result talven = RunTalven(dir, {"tiles.bin", "tiles.z80"});
  ASSERT_EQ(talven.status, 0) << talven.output << talven.errors;
  EXPECT_EQ(talven.output + talven.errors, "");
  const testing::Result compress = RunCompress(dir, {"tiles.z80", "packed.z80"});
  ASSERT_EQ(compress.status, 0) << compress.output << compress.errors;

  std::string header, error;
  const std::vector<uint8_t> bytes = DataBytes(ReadFile(dir.File("packed.z80")), header, error);
  ASSERT_EQ(error, "");
  const std::string expected_header = ";compressed with Quillo Compress\n; 10001 tiles, ";
  EXPECT_EQ(header.substr(0, expected_header.size()), expected_header);

  BitReader reader(bytes);
  std::array<int, kTileClassCount> classes{};
  for (size_t i = 0; i < tiles.size(); ++i) {
    std::optional<DecodedTile> decoded = DecodeTile(reader);
    ASSERT_TRUE(decoded) << "the stream ends inside tile " << i;
    ASSERT_EQ(decoded->tile, tiles[i]) << "tile " << i;
    EXPECT_EQ(decoded->tile_class, ClassifyTile(tiles[i])) << "tile " << i;
    ++classes[decoded->tile_class];
  }
  for (int count : classes) EXPECT_GE(count, 2000);
  // Only the zero bits that fill the last byte are left.
  EXPECT_LT(reader.Size() - reader.Position(), 8);
  while (reader.Position() < reader.Size()) EXPECT_EQ(reader.Take(1), 0u);

  // The screens end with the class counts of these tiles.
  EXPECT_NE(compress.output.find(" " + std::to_string(classes[kRaw]) + " uncompressable tiles."),
            std::string::npos)
      << compress.output;
}

// ---------------------------------------------------------------- assembler

bool HaveAssembler() {
  return testing::RunProcess({.program = "z80-unknown-coff-as", .args = {"--version"}}).status == 0;
}

// What a Z80 assembler makes of `source`: the bytes of its output, or a
// message when it refuses the source.
std::string Assemble(const ScopedTempDir& dir, const std::string& source, std::string& error) {
  const testing::Result assembled = testing::RunProcess(
      {.program = "z80-unknown-coff-as", .args = {"-o", "out.o", source}, .dir = dir.path()});
  testing::Result copied;
  if (assembled.status == 0) {
    copied = testing::RunProcess({.program = "z80-unknown-coff-objcopy",
                                  .args = {"-O", "binary", "out.o", "out.bin"},
                                  .dir = dir.path()});
  }
  const std::string messages = assembled.output + assembled.errors + copied.output + copied.errors;
  if (assembled.status != 0 || copied.status != 0) {
    error = messages;
    return "";
  }
  EXPECT_EQ(messages, "") << "warnings for " << source;
  return ReadFile(dir.File("out.bin"));
}

TEST(AssemblerTest, AssemblesBothOutputsToTheirBytes) {
  if (!HaveAssembler()) GTEST_SKIP() << "z80-unknown-coff-as is not installed (Debian package binutils-z80)";
  ScopedTempDir dir;
  const std::vector<Tile> tiles = TilesOfEveryClass(100, 11);
  const std::string binary = TileBytes(tiles);
  // Lower-case names, and a last tile of four bytes padded with zero rows.
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case kCases[] = {
      {binary, binary},
      {binary.substr(0, 16 * 8 + 4), binary.substr(0, 16 * 8 + 4) + std::string(4, '\0')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input.size());
    WriteFile(dir.File("tiles.bin"), c.input);
    ASSERT_EQ(RunTalven(dir, {"tiles.bin", "tiles.asm"}).status, 0);
    std::string error;
    EXPECT_EQ(Assemble(dir, "tiles.asm", error), c.expected);
    EXPECT_EQ(error, "");

    const testing::Result compress = RunCompress(dir, {"tiles.asm", "packed.asm"});
    ASSERT_EQ(compress.status, 0) << compress.output << compress.errors;
    std::string header;
    const std::vector<uint8_t> data = DataBytes(ReadFile(dir.File("packed.asm")), header, error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(Assemble(dir, "packed.asm", error), std::string(data.begin(), data.end()));
    EXPECT_EQ(error, "");
  }
}

}  // namespace
}  // namespace quillo
