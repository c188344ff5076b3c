/*
 * Checks the encoder from three sides: the class and code length of hand-picked tiles, the exact
 * bits of a few, and agreement with the reference encoder on random tiles. The hand-written tiles
 * are strings of eight letters that MakeTile turns into rows through R, so a case shows at a
 * glance which rows repeat. Every tile is encoded into a fresh BitStream and TileStats, so the
 * size, bits and class count read afterwards belong to that tile alone.
 */
#include "codec/tile_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "testing/reference_tile_code.h"

namespace quillo {
namespace {

// Rows by a letter: E F G H distinct non-solid rows, a to h further ones
// (one bit set each), 0 and 1 the solid rows.
TileRow R(char name) {
  // Case matters: 'E' is 0x18, a row the cases repeat as a reference, while 'e' is the single bit
  // 0x10.
  switch (name) {
    case '0': return 0x00;
    case '1': return 0xFF;
    case 'E': return 0x18;
    case 'F': return 0x3C;
    case 'G': return 0x7E;
    case 'H': return 0x81;
    case 'a': return 0x01;
    case 'b': return 0x02;
    case 'c': return 0x04;
    case 'd': return 0x08;
    case 'e': return 0x10;
    case 'f': return 0x20;
    case 'g': return 0x40;
    case 'h': return 0x80;
  }
  // ADD_FAILURE marks the test as failed but does not stop it, so a row must still be returned.
  ADD_FAILURE() << "unknown row " << name;
  return 0;
}

// `rows` must hold at least eight characters, row 0 first; further ones are ignored.
Tile MakeTile(std::string_view rows) {
  Tile tile{};
  for (size_t i = 0; i < 8; ++i) tile[i] = R(rows[i]);
  return tile;
}

std::string Bits(const BitStream& stream, int64_t count) {
  std::string bits;
  // The top bit of each byte comes first: bit 10 is in byte 1, shifted down by 7 - 2 = 5.
  for (int64_t i = 0; i < count; ++i) bits.push_back((stream.Byte(i / 8) >> (7 - i % 8)) & 1 ? '1' : '0');
  return bits;
}

// Most significant bit first, the order in which the code holds a row: 0x18 gives "00011000".
std::string RowBits(TileRow row) {
  std::string s;
  for (int b = 7; b >= 0; --b) s.push_back((row >> b) & 1 ? '1' : '0');
  return s;
}

// `bits` is the length of the whole code, header and references included. GoogleTest finds PrintTo
// by argument lookup and so names a case by its rows.
struct ClassCase {
  const char* rows;
  TileClass tile_class;
  int bits;
  friend void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.rows; }
};

class ClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassTest, ClassAndCodeLength) {
  const ClassCase& c = GetParam();
  Tile tile = MakeTile(c.rows);
  BitStream stream;
  TileStats stats;
  CompressTile(tile, stream, stats);
  // The length is compared as well as the class, since a wrong row code can leave the class right.
  EXPECT_EQ(stream.Size(), c.bits) << c.rows;
  EXPECT_EQ(stats.classes[c.tile_class], 1) << c.rows;
  EXPECT_EQ(ClassifyTile(tile), c.tile_class) << c.rows;
}

// The lengths add up from the parts of the code. "0abcdefg" is a header bit, 2 bits for the solid
// row and 7 * 9 for the others: 66. "EE0abcde" is 3 + 8 for header and reference, 2 * 2 for E, 3
// for the solid row and 5 * 9: 63. "EEFF0abc" is 3 + 16, then 4 * 3, 3 and 3 * 9: 61. A 4-sim tile
// takes 3 + 32 + 8 * 2 = 51 whatever its rows.
INSTANTIATE_TEST_SUITE_P(
    Tiles, ClassTest,
    ::testing::Values(ClassCase{"00000000", kSim0, 17}, ClassCase{"11111111", kSim0, 17},
                      ClassCase{"01010101", kSim0, 17},
                      ClassCase{"EEEEEEEE", kSim1, 27},  // eight rows equal to the reference
                      ClassCase{"abcdefgh", kRaw, 67},   // nothing repeats, nothing solid
                      ClassCase{"0abcdefg", kSim0, 66},  // one solid row
                      ClassCase{"00abcdef", kSim0, 59},  // a repeated solid row is no reference
                      ClassCase{"EEabcdef", kRaw, 67},   // as 1-sim it would take 69
                      ClassCase{"EE0abcde", kSim1, 63}, ClassCase{"EEEabcde", kSim1, 62},
                      ClassCase{"EEFFabcd", kRaw, 67},  // a tie with 2-sim goes to raw
                      ClassCase{"EEFF0abc", kSim2, 61}, ClassCase{"HHGGFFEE", kSim4, 51},
                      ClassCase{"EEFFGGab", kRaw, 67},   // E dropped: F, G cover four rows
                      ClassCase{"EEFFGG0a", kSim2, 61},  // E dropped, coded as 0+row
                      ClassCase{"EEEFFGGa", kSim2, 61},  // E seen three times: G dropped
                      ClassCase{"EEFFGGGG", kSim2, 55}, ClassCase{"EEEFFFGG", kSim2, 55},
                      ClassCase{"00EEFFGG", kSim2, 55}, ClassCase{"EFGHEFGH", kSim4, 51},
                      ClassCase{"E0E0E0E0", kSim1, 31}));

TEST(CompressTileTest, ExactBitsOfEachClass) {
  struct Case {
    const char* rows;
    std::string bits;
  };
  const std::string e = RowBits(R('E')), f = RowBits(R('F')), g = RowBits(R('G')), h = RowBits(R('H'));
  std::string raw = "100";
  for (char c : std::string("abcdefgh")) raw += RowBits(R(c));
  // The literals are split at row boundaries. References stand in the order of their first rows,
  // not by value: "HHGGFFEE" lists H, G, F, E, so its row indexes run 00 00 01 01 10 10 11 11.
  const Case cases[] = {
      {"00000000", "0" + std::string("1010101010101010")},
      {"01abcdef",
       "0"
       "10"
       "11"
       "0" +
           RowBits(R('a')) + "0" + RowBits(R('b')) + "0" + RowBits(R('c')) + "0" + RowBits(R('d')) + "0" +
           RowBits(R('e')) + "0" + RowBits(R('f'))},
      {"EEEEEEEE", "101" + e + "1111111111111111"},
      {"E01Eabcd", "101" + e +
                       "11"
                       "100"
                       "101"
                       "11"
                       "0" +
                       RowBits(R('a')) + "0" + RowBits(R('b')) + "0" + RowBits(R('c')) + "0" +
                       RowBits(R('d'))},
      {"EF01EFab", "110" + e + f +
                       "110"
                       "111"
                       "100"
                       "101"
                       "110"
                       "111"
                       "0" +
                       RowBits(R('a')) + "0" + RowBits(R('b'))},
      {"HHGGFFEE", "111" + h + g + f + e + "0000010110101111"},
      {"abcdefgh", raw},
  };
  for (const Case& c : cases) {
    BitStream stream;
    TileStats stats;
    CompressTile(MakeTile(c.rows), stream, stats);
    // Reading up to the stream's own size makes surplus bits fail the comparison too.
    EXPECT_EQ(Bits(stream, stream.Size()), c.bits) << c.rows;
  }
}

// ------------------------------------------------- against the reference

std::string StreamBits(const BitStream& stream) {
  std::string bits;
  // Stops at Size(), so unused low bits of the last byte stay out of the comparison.
  for (int64_t i = 0; i < stream.Size(); ++i)
    bits.push_back((stream.Byte(i / 8) >> (7 - i % 8)) & 1 ? '1' : '0');
  return bits;
}

// Rows from a small palette (solid rows among them now and then), so that
// every class and every reference rule comes up often.
Tile RandomTile(std::mt19937& random) {
  std::array<TileRow, 8> palette{};
  // A small palette forces repeats, down to one value for all eight rows; a large one leaves room
  // for raw tiles.
  const size_t size = 1 + random() % 8;
  for (size_t i = 0; i < size; ++i) {
    const unsigned pick = random() % 10;
    // One pick in ten is 0x00 and one in ten 0xFF; uniform bytes alone would give either only once
    // in 256.
    palette[i] = pick == 0 ? 0x00 : pick == 1 ? 0xFF : static_cast<TileRow>(random());
  }
  Tile tile;
  for (TileRow& row : tile) row = palette[random() % size];
  return tile;
}

TEST(FastEncoderTest, SameClassAndBitsAsTheReferenceEncoder) {
  // The fixed seed gives the same tiles on every run, so a reported round can be reproduced.
  std::mt19937 random(11);
  std::array<int, kTileClassCount> seen{};
  for (int round = 0; round < 100000; ++round) {
    const Tile tile = RandomTile(random);
    // The reference encoder gives the expected class and bits, so the rules for choosing
    // references are checked without being restated here.
    const testing::ReferenceCode expected = testing::ReferenceEncode(tile);
    BitStream stream;
    TileStats stats;
    CompressTile(tile, stream, stats);
    ASSERT_EQ(ClassifyTile(tile), expected.tile_class) << "round " << round;
    ASSERT_EQ(stats.classes[expected.tile_class], 1) << "round " << round;
    ASSERT_EQ(StreamBits(stream), expected.bits) << "round " << round;
    ++seen[expected.tile_class];
  }
  // Guards the test itself: if a change to RandomTile made a class rare, the comparison above
  // could pass while hardly exercising it.
  for (int c = 0; c < kTileClassCount; ++c) EXPECT_GT(seen[c], 100) << "class " << c << " came up too rarely";
}

}  // namespace
}  // namespace quillo
