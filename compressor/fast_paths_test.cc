// The fast scan, encoder and bit stream against plain implementations that
// do the same (byte by byte, rows as "0"/"1" texts, one bit at a time), on
// seeded random inputs built to hit the cases that matter.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "compressor/bit_stream.h"
#include "compressor/scanner.h"
#include "compressor/tile_encoder.h"
#include "testing/reference_scan.h"
#include "testing/reference_tile_code.h"

namespace quillo {
namespace {

// ------------------------------------------------------------------ scan

// Text made mostly of the bytes the scan cares about, in runs that make
// near-rows, doubled "%" and rows that touch.
std::string RandomText(std::mt19937& random, size_t size) {
  static constexpr std::string_view kPieces[] = {"%", "0", "1", "%00011000", "%0101010", "\r\n", " .db ", "x", "%%",
                                                 std::string_view("\0", 1), "2", "/", "%11111111%00000000"};
  std::string text;
  while (text.size() < size) text += kPieces[random() % std::size(kPieces)];
  return text;
}

TEST(FastScanTest, FindsWhatTheByteByByteScanFinds) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomText(random, 1 + random() % 600);
    const std::vector<TileRow> expected = testing::ReferenceRows(text);
    for (size_t block : {size_t{1}, size_t{7}, size_t{64}, size_t{97}, RowScanner::kBlockSize}) {
      ASSERT_EQ(FindTileRows(text, block), expected) << "round " << round << ", block " << block << ": " << text;
    }
  }
}

TEST(FastScanTest, LongStretchesWithoutRowsAndRowsAtEveryOffset) {
  // A row after every length of filler, so that the word-at-a-time search
  // and memchr each meet a "%" at every place in their stride.
  std::string text;
  for (int gap = 0; gap < 200; ++gap) text += std::string(static_cast<size_t>(gap), 'a') + "%0110011" + char('0' + gap % 2);
  EXPECT_EQ(FindTileRows(text), testing::ReferenceRows(text));
  EXPECT_EQ(FindTileRows(text).size(), 200u);
}

// --------------------------------------------------------------- encoder

std::string StreamBits(const BitStream& stream) {
  std::string bits;
  for (int64_t i = 0; i < stream.Size(); ++i) bits.push_back((stream.Byte(i / 8) >> (7 - i % 8)) & 1 ? '1' : '0');
  return bits;
}

// Rows from a small palette (solid rows among them now and then), so that
// every class and every reference rule comes up often.
Tile RandomTile(std::mt19937& random) {
  std::array<TileRow, 8> palette{};
  const size_t size = 1 + random() % 8;
  for (size_t i = 0; i < size; ++i) {
    const unsigned pick = random() % 10;
    palette[i] = pick == 0 ? 0x00 : pick == 1 ? 0xFF : static_cast<TileRow>(random());
  }
  Tile tile;
  for (TileRow& row : tile) row = palette[random() % size];
  return tile;
}

TEST(FastEncoderTest, SameClassAndBitsAsTheReferenceEncoder) {
  std::mt19937 random(11);
  std::array<int, kTileClassCount> seen{};
  for (int round = 0; round < 100000; ++round) {
    const Tile tile = RandomTile(random);
    const testing::ReferenceCode expected = testing::ReferenceEncode(tile);
    BitStream stream;
    TileStats stats;
    CompressTile(tile, stream, stats);
    ASSERT_EQ(ClassifyTile(tile), expected.tile_class) << "round " << round;
    ASSERT_EQ(stats.classes[expected.tile_class], 1) << "round " << round;
    ASSERT_EQ(StreamBits(stream), expected.bits) << "round " << round;
    ++seen[expected.tile_class];
  }
  for (int c = 0; c < kTileClassCount; ++c) EXPECT_GT(seen[c], 100) << "class " << c << " came up too rarely";
}

// ------------------------------------------------------------ bit stream

// Appends of every length, through a buffer of a few words so that it goes
// to the scratch file many times, read back against the plain bits.
TEST(BitStreamTest, SpilledStreamReadsBackEveryBitInOrder) {
  std::mt19937_64 random(5);
  for (size_t memory_words : {size_t{1}, size_t{3}, size_t{64}}) {
    BitStream stream("", memory_words);
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
      const int count = 1 + static_cast<int>(random() % 64);
      const uint64_t bits = count == 64 ? random() : random() & ((uint64_t{1} << count) - 1);
      stream.Append(bits, count);
      for (int b = count - 1; b >= 0; --b) expected.push_back((bits >> b) & 1 ? '1' : '0');
    }
    stream.PadToByte();
    expected.resize((expected.size() + 7) / 8 * 8, '0');
    ASSERT_EQ(stream.Size(), static_cast<int64_t>(expected.size()));
    std::string got;
    stream.ReadBytes([&](const uint8_t* bytes, size_t size) {
      for (size_t i = 0; i < size; ++i) got += testing::TextOfRow(bytes[i]);
    });
    EXPECT_EQ(got, expected) << memory_words << " words in memory";
  }
}

TEST(BitStreamTest, StreamOfFewerBitsThanAWord) {
  for (int count : {0, 1, 7, 8, 9, 63}) {
    BitStream stream("", 2);
    for (int i = 0; i < count; ++i) stream.Append(1, 1);
    stream.PadToByte();
    std::string got;
    stream.ReadBytes([&](const uint8_t* bytes, size_t size) {
      for (size_t i = 0; i < size; ++i) got += testing::TextOfRow(bytes[i]);
    });
    std::string expected(static_cast<size_t>(count), '1');
    expected.resize((expected.size() + 7) / 8 * 8, '0');
    EXPECT_EQ(got, expected) << count << " bits";
  }
}

}  // namespace
}  // namespace quillo
