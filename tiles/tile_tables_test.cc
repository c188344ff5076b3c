// The encoder's table and the decoder's, read through each other: every
// code the one writes means to the other what it was written for, and every
// bit pattern the decoder can meet is a code the encoder writes.
#include "tiles/tile_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace quillo {
namespace {

// The class a decoder reads from the first three bits of a code, and the
// header's length.
std::pair<TileClass, int> HeaderAt(unsigned three_bits) {
  if ((three_bits & 0b100) == 0) return {kSim0, 1};
  return {kClassAfterOne[three_bits & 0b11], 3};
}

TEST(TileTablesTest, EveryHeaderReadsAsItsClass) {
  for (int c = 0; c < kTileClassCount; ++c) {
    const TileCode header = kHeaderCodes[c];
    ASSERT_GE(header.length, 1);
    ASSERT_LE(header.length, 3);
    // Whatever bits follow the header.
    const int free_bits = 3 - header.length;
    for (unsigned after = 0; after < (1u << free_bits); ++after) {
      const auto [tile_class, length] = HeaderAt((unsigned{header.bits} << free_bits) | after);
      EXPECT_EQ(tile_class, c) << "header of class " << c;
      EXPECT_EQ(length, header.length) << "header of class " << c;
    }
  }
}

struct RowCodes {
  TileClass tile_class;
  const RowCodeTable& codes;
};
const RowCodes kTabled[] = {{kSim0, kSim0RowCodes}, {kSim1, kSim1RowCodes}, {kSim2, kSim2RowCodes}};

// The decoder's word for a kind of row.
constexpr std::pair<RowFlags, RowKind> kKinds[] = {
    {kOtherRow, kLiteral},
    {kClearRow, kAllClear},
    {kSetRow, kAllSet},
    {kReference1Row, kReference1},
    {kReference2Row, static_cast<RowKind>(kReference1 + 1)},
};

TEST(TileTablesTest, EveryRowCodeReadsAsTheRowItWasWrittenFor) {
  for (const RowCodes& table : kTabled) {
    const auto& meanings = kRowMeanings[table.tile_class];
    for (const auto& [flags, kind] : kKinds) {
      const TileCode code = table.codes[flags];
      if (code.length == 0) continue;  // no row of this class is of this kind
      if (kind >= kReference1 && kind < kAllClear) {
        EXPECT_LT(kind - kReference1, kReferenceCounts[table.tile_class]) << "class " << table.tile_class;
      }
      // An other row's code carries the row in its low 8 bits.
      const unsigned values = flags == kOtherRow ? 256 : 1;
      const int free_bits = kRowLookupBits - code.length;
      for (unsigned row = 0; row < values; ++row) {
        for (unsigned after = 0; after < (1u << free_bits); ++after) {
          const unsigned bits = ((code.bits | row) << free_bits) | after;
          const RowMeaning meaning = meanings[bits];
          ASSERT_EQ(meaning.kind, kind) << "class " << table.tile_class << ", bits " << bits;
          ASSERT_EQ(meaning.length, code.length) << "class " << table.tile_class << ", bits " << bits;
          if (kind == kLiteral) {
            ASSERT_EQ(bits & 0xFF, row);
          }
        }
      }
    }
  }
  // 4-sim: reference i + 1 is i in two bits; raw: the row itself.
  ASSERT_EQ(kReferenceCounts[kSim4], 4);
  for (unsigned bits = 0; bits < (1u << kRowLookupBits); ++bits) {
    const RowMeaning sim4 = kRowMeanings[kSim4][bits];
    EXPECT_EQ(sim4.kind, kReference1 + (bits >> (kRowLookupBits - kSim4RowBits))) << bits;
    EXPECT_EQ(sim4.length, kSim4RowBits);
    EXPECT_EQ(kRowMeanings[kRaw][bits].kind, kRawRow);
    EXPECT_EQ(kRowMeanings[kRaw][bits].length, 8);
  }
}

TEST(TileTablesTest, EveryBitPatternIsARowCodeTheEncoderWrites) {
  for (const RowCodes& table : kTabled) {
    for (unsigned bits = 0; bits < (1u << kRowLookupBits); ++bits) {
      const RowMeaning meaning = kRowMeanings[table.tile_class][bits];
      const auto* entry = std::find_if(std::begin(kKinds), std::end(kKinds),
                                       [&](const auto& k) { return k.second == meaning.kind; });
      ASSERT_NE(entry, std::end(kKinds)) << "class " << table.tile_class << ", bits " << bits;
      const TileCode code = table.codes[entry->first];
      ASSERT_EQ(meaning.length, code.length) << "class " << table.tile_class << ", bits " << bits;
      // The literal's code is "0": its row bits come from the stream.
      const unsigned prefix = bits >> (kRowLookupBits - code.length);
      EXPECT_EQ(prefix & (entry->first == kOtherRow ? 0x100u : ~0u), code.bits)
          << "class " << table.tile_class << ", bits " << bits;
    }
  }
}

}  // namespace
}  // namespace quillo
