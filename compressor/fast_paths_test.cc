// The fast scan, encoder and bit stream against plain implementations of
// the same rules (byte by byte, rows as "0"/"1" texts, one bit at a time),
// on seeded random inputs built to hit the cases that matter.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "compressor/bit_stream.h"
#include "compressor/scanner.h"
#include "compressor/tile_encoder.h"
#include "testing/reference_scan.h"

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

using RowText = std::string;

RowText TextOf(TileRow row) {
  RowText s;
  for (int b = 7; b >= 0; --b) s.push_back((row >> b) & 1 ? '1' : '0');
  return s;
}

struct PlainCode {
  TileClass tile_class;
  std::string bits;
};

// The encoder as the rules state it, on rows as texts: SimTable slots -1
// and 0 hold the solid rows, 1..n the references in order of appearance.
PlainCode PlainCompress(const Tile& tile) {
  std::array<RowText, 8> rows;
  for (int i = 0; i < 8; ++i) rows[i] = TextOf(tile[i]);
  const RowText zero = "00000000", one = "11111111";
  std::vector<RowText> refs;
  bool solid = false;
  auto occurrences = [&](const RowText& r) {
    int count = 0;
    for (const RowText& x : rows) count += x == r;
    return count;
  };
  for (const RowText& r : rows) {
    if (r == zero || r == one) solid = true;
    bool known = r == zero || r == one;
    for (const RowText& ref : refs) known = known || ref == r;
    if (!known && occurrences(r) >= 2) refs.push_back(r);
  }
  if (refs.size() == 3) {
    if (occurrences(refs[0]) <= 2) refs.erase(refs.begin());
    else refs.pop_back();
  }
  int covered = 0;
  for (const RowText& r : rows) {
    bool c = r == zero || r == one;
    for (const RowText& ref : refs) c = c || ref == r;
    covered += c;
  }
  const size_t n = refs.size();
  TileClass cls = kRaw;
  if (!((n == 0 && !solid) || (n == 1 && covered < 3) || (n == 2 && covered < 5))) {
    cls = n == 0 ? kSim0 : n == 1 ? kSim1 : n == 2 ? kSim2 : kSim4;
  }
  static const char* const kHeaders[] = {"100", "0", "101", "110", "111"};
  std::string bits = kHeaders[cls];
  if (cls == kRaw) {
    for (const RowText& r : rows) bits += r;
    return {cls, bits};
  }
  for (const RowText& ref : refs) bits += ref;
  for (const RowText& r : rows) {
    if (cls == kSim4) {
      for (size_t k = 0; k < 4; ++k) {
        if (r == refs[k]) bits += std::string{char('0' + k / 2), char('0' + k % 2)};
      }
    } else if (r == zero) {
      bits += cls == kSim0 ? "10" : "100";
    } else if (r == one) {
      bits += cls == kSim0 ? "11" : "101";
    } else if (n >= 1 && r == refs[0]) {
      bits += cls == kSim1 ? "11" : "110";
    } else if (n >= 2 && r == refs[1]) {
      bits += "111";
    } else {
      bits += "0" + r;
    }
  }
  return {cls, bits};
}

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

TEST(FastEncoderTest, SameClassAndBitsAsThePlainEncoder) {
  std::mt19937 random(11);
  std::array<int, kTileClassCount> seen{};
  for (int round = 0; round < 100000; ++round) {
    const Tile tile = RandomTile(random);
    const PlainCode expected = PlainCompress(tile);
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
      for (size_t i = 0; i < size; ++i) got += TextOf(bytes[i]);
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
      for (size_t i = 0; i < size; ++i) got += TextOf(bytes[i]);
    });
    std::string expected(static_cast<size_t>(count), '1');
    expected.resize((expected.size() + 7) / 8 * 8, '0');
    EXPECT_EQ(got, expected) << count << " bits";
  }
}

}  // namespace
}  // namespace quillo
