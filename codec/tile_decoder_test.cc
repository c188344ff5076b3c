#include "codec/tile_decoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testing/reference_tile_code.h"

namespace quillo {
namespace {

// "0"/"1" characters (anything else is left out) packed into bytes, the
// first character as the top bit, zeros after the last.
std::vector<uint8_t> Pack(std::string_view bits) {
  std::vector<uint8_t> bytes;
  int count = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (count % 8 == 0) bytes.push_back(0);
    if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
    ++count;
  }
  return bytes;
}

// The tile's code as the encoder writes it, packed; its length in bits.
std::vector<uint8_t> Encoded(const Tile& tile, int64_t& bit_count) {
  const std::string bits = testing::ReferenceEncode(tile).bits;
  bit_count = static_cast<int64_t>(bits.size());
  return testing::BytesOfText(bits);
}

// One tile of each class, as the encoder picks it.
const Tile kTileOfClass[] = {
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // raw
    {0x00, 0xFF, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20},  // 0-sim
    {0x18, 0x00, 0xFF, 0x18, 0x01, 0x02, 0x04, 0x08},  // 1-sim
    {0x18, 0x3C, 0x00, 0xFF, 0x18, 0x3C, 0x01, 0x02},  // 2-sim
    {0x81, 0x81, 0x7E, 0x7E, 0x3C, 0x3C, 0x18, 0x18},  // 4-sim
};

TEST(DecodeTileTest, AStreamCutInsideATileReadsAsNoTile) {
  for (int c = 0; c < kTileClassCount; ++c) {
    const Tile& tile = kTileOfClass[c];
    ASSERT_EQ(testing::ReferenceEncode(tile).tile_class, c);
    int64_t length = 0;
    const std::vector<uint8_t> bytes = Encoded(tile, length);
    // Whole bytes up to the one that holds the last bit: every shorter
    // stream lacks part of the code.
    for (size_t size = 0; size * 8 < static_cast<size_t>(length); ++size) {
      BitReader reader(std::span<const uint8_t>(bytes.data(), size));
      EXPECT_FALSE(DecodeTile(reader).has_value()) << "class " << c << ", " << size << " bytes";
    }
    BitReader whole(bytes);
    auto decoded = DecodeTile(whole);
    ASSERT_TRUE(decoded.has_value()) << "class " << c;
    EXPECT_EQ(decoded->tile, tile);
    EXPECT_EQ(decoded->tile_class, c);
    EXPECT_EQ(whole.Position(), length);
  }
}

TEST(DecodeTileTest, ATileEndingOnTheLastBitOfTheStreamIsWhole) {
  // Bits in front move the code's end onto the stream's last bit; without
  // the code's last bit the same start reads no tile.
  for (int c = 0; c < kTileClassCount; ++c) {
    int64_t length = 0;
    const std::vector<uint8_t> code = Encoded(kTileOfClass[c], length);
    for (int64_t drop : {0, 1}) {
      const int64_t used = length - drop;
      const int64_t lead = (8 - used % 8) % 8 + 8;
      std::string bits(static_cast<size_t>(lead), '1');
      for (int64_t i = 0; i < used; ++i) bits.push_back((code[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0');
      const std::vector<uint8_t> bytes = Pack(bits);
      ASSERT_EQ(static_cast<int64_t>(bytes.size()) * 8, lead + used);
      BitReader reader(bytes, lead);
      auto decoded = DecodeTile(reader);
      if (drop == 1) {
        EXPECT_FALSE(decoded.has_value()) << "class " << c;
        continue;
      }
      ASSERT_TRUE(decoded.has_value()) << "class " << c;
      EXPECT_EQ(decoded->tile, kTileOfClass[c]);
      EXPECT_EQ(reader.Left(), 0);
    }
  }
}

TEST(DecodeTileTest, CodesTheEncoderWouldNotChooseStillDecode) {
  struct Case {
    const char* what;
    const char* bits;
    TileClass tile_class;
    Tile tile;
  };
  const Case cases[] = {
      {"raw tile of solid rows",
       "100 00000000 11111111 00000000 11111111 00000000 11111111 00000000 11111111",
       kRaw,
       {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
      {"0-sim with every row literal",
       "0 000000001 000000010 000000011 000000100 011111111 000000000 010000000 010101010",
       kSim0,
       {0x01, 0x02, 0x03, 0x04, 0xFF, 0x00, 0x80, 0xAA}},
      {"1-sim: reference, solid rows and a literal equal to the reference",
       "101 00011000 11 100 101 000011000 11 11 100 101",
       kSim1,
       {0x18, 0x00, 0xFF, 0x18, 0x18, 0x18, 0x00, 0xFF}},
      {"2-sim with equal references",
       "110 01010101 01010101 110 111 100 101 001111111 110 111 000000001",
       kSim2,
       {0x55, 0x55, 0x00, 0xFF, 0x7F, 0x55, 0x55, 0x01}},
      {"4-sim with solid references, rows in any order",
       "111 00000000 11111111 00111100 10000001 11 10 01 00 00 01 10 11",
       kSim4,
       {0x81, 0x3C, 0xFF, 0x00, 0x00, 0xFF, 0x3C, 0x81}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Pack(c.bits);
    BitReader reader(bytes);
    auto decoded = DecodeTile(reader);
    ASSERT_TRUE(decoded.has_value()) << c.what;
    EXPECT_EQ(decoded->tile_class, c.tile_class) << c.what;
    EXPECT_EQ(decoded->tile, c.tile) << c.what;
  }
}

// 1 to `most` arbitrary bytes; `ones`: mostly "1" bits, which take the
// classes with references and their row codes.
std::vector<uint8_t> ArbitraryBits(std::mt19937& random, size_t most, bool ones) {
  std::vector<uint8_t> bytes(1 + random() % most);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  if (ones) {
    for (uint8_t& byte : bytes) byte |= static_cast<uint8_t>(random() | random());
  }
  return bytes;
}

TEST(DecodeTileTest, ArbitraryBytesReadAsTheCodeReadsThem) {
  std::mt19937 random(41);
  for (int round = 0; round < 200; ++round) {
    const std::vector<uint8_t> bytes = ArbitraryBits(random, 64, round % 2 == 1);
    const std::string bits = testing::TextOfBytes(bytes);
    BitReader reader(bytes);
    size_t position = 0;
    for (int tile = 0;; ++tile) {
      const auto expected = testing::ReferenceDecode(bits, position);
      const auto decoded = DecodeTile(reader);
      ASSERT_EQ(decoded.has_value(), expected.has_value()) << "round " << round << ", tile " << tile;
      if (!expected) break;
      ASSERT_EQ(decoded->tile, expected->tile) << "round " << round << ", tile " << tile;
      ASSERT_EQ(decoded->tile_class, expected->tile_class) << "round " << round << ", tile " << tile;
      ASSERT_EQ(reader.Position(), static_cast<int64_t>(position)) << "round " << round << ", tile " << tile;
    }
  }
}

// The run decoder against the one-tile decoder on arbitrary bits: the same
// rows and the same end, from any start bit, stopping only where a tile's
// code or loads could run past the end.
TEST(DecodeTileTest, RunsOfTilesReadAsTileByTile) {
  std::mt19937 random(43);
  for (int round = 0; round < 300; ++round) {
    const std::vector<uint8_t> bytes = ArbitraryBits(random, 300, round % 2 == 1);
    const auto start = static_cast<int64_t>(random() % 8);
    const size_t most = round % 5 == 0 ? random() % 4 : SIZE_MAX;
    BitReader fast(bytes, start);
    std::vector<uint8_t> rows(bytes.size() * 8 / 17 * 8 + 8);
    const size_t count = DecodeTileRows(fast, most, rows.data());
    ASSERT_LE(count, most) << "round " << round;

    BitReader plain(bytes, start);
    for (size_t t = 0; t < count; ++t) {
      const auto tile = DecodeTile(plain);
      ASSERT_TRUE(tile.has_value()) << "round " << round << ", tile " << t;
      const auto at = rows.begin() + static_cast<std::ptrdiff_t>(8 * t);
      ASSERT_EQ(std::vector<uint8_t>(at, at + 8), std::vector<uint8_t>(tile->tile.begin(), tile->tile.end()))
          << "round " << round << ", tile " << t;
    }
    ASSERT_EQ(fast.Position(), plain.Position()) << "round " << round;
    // It stops for the end only where the plain decoder has to take over.
    if (count < most) {
      EXPECT_LT(fast.Left(), kFastDecodeBits) << "round " << round;
    }
  }
}

TEST(BitReaderTest, TakesBitsAcrossBytesAndNotPastTheEnd) {
  const std::vector<uint8_t> bytes = {0b10110011, 0b01011100, 0b11110000};
  BitReader reader(bytes, 3);
  EXPECT_EQ(reader.Take(7), 0b1001101u);
  EXPECT_EQ(reader.Take(12), 0b011100111100u);
  EXPECT_EQ(reader.Left(), 2);
  EXPECT_EQ(reader.Take(3), std::nullopt);
  EXPECT_EQ(reader.Position(), 22);  // a refused take moves nothing
  EXPECT_EQ(reader.Take(2), 0u);
  EXPECT_EQ(reader.Window(), 0u);  // past the end the window is zeros
}

}  // namespace
}  // namespace quillo
