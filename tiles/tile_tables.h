// The table of tile_format.h twice: once as the encoder looks codes up (by
// what a row is) and once as the decoder does (by the next bits of the
// stream). They are written independently of each other on purpose: a test
// reads every code of the one through the other.
#pragma once

#include <array>
#include <cstdint>

#include "tiles/tile_format.h"

namespace quillo {

// ------------------------------------------------------------- encoding

// A code: its `length` low bits, the first bit highest.
struct TileCode {
  uint8_t bits;
  uint8_t length;
};

inline constexpr std::array<TileCode, kTileClassCount> kHeaderCodes = {{
    {0b100, 3},  // raw
    {0b0, 1},    // 0-sim
    {0b101, 3},  // 1-sim
    {0b110, 3},  // 2-sim
    {0b111, 3},  // 4-sim
}};

// What a row of a class with up to two references is, as flags: none for
// any other row, or one of these. The encoder gets them from its lane
// masks, one shift each.
enum RowFlags : uint8_t {
  kOtherRow = 0,  // "0" and the row: the row's 8 bits go into the code's low bits
  kClearRow = 1,
  kSetRow = 2,
  kReference1Row = 4,
  kReference2Row = 8,
};

// Row codes by those flags; the entries no row can have are empty.
using RowCodeTable = std::array<TileCode, 9>;
inline constexpr RowCodeTable kSim0RowCodes = {{{0, 9}, {0b10, 2}, {0b11, 2}}};
inline constexpr RowCodeTable kSim1RowCodes = {{{0, 9}, {0b100, 3}, {0b101, 3}, {}, {0b11, 2}}};
inline constexpr RowCodeTable kSim2RowCodes = {
    {{0, 9}, {0b100, 3}, {0b101, 3}, {}, {0b110, 3}, {}, {}, {}, {0b111, 3}}};
// A 4-sim row is reference i + 1, coded as i in two bits.
inline constexpr int kSim4RowBits = 2;

// ------------------------------------------------------------- decoding

// After a first bit "1", the next two bits name the class; a first bit "0"
// is 0-sim.
inline constexpr std::array<TileClass, 4> kClassAfterOne = {kRaw, kSim1, kSim2, kSim4};
inline constexpr std::array<int, kTileClassCount> kReferenceCounts = {0, 0, 1, 2, 4};

// What a row code stands for.
enum RowKind : uint8_t {
  kReference1,  // kReference1 + i: reference i + 1
  kAllClear = 4,
  kAllSet,
  kLiteral,  // "0" and the row: the row is the low 8 of the 9 bits looked at
  kRawRow,   // the row itself: the top 8 of the 9 bits
};

struct RowMeaning {
  uint8_t length;
  RowKind kind;
};

// The longest row code.
inline constexpr int kRowLookupBits = 9;

constexpr RowMeaning RowMeaningOf(TileClass tile_class, unsigned bits) {
  const unsigned b1 = (bits >> 8) & 1, b2 = (bits >> 7) & 1, b3 = (bits >> 6) & 1;
  switch (tile_class) {
    case kRaw: return {8, kRawRow};
    case kSim0:
      if (b1 == 0) return {9, kLiteral};
      return {2, b2 ? kAllSet : kAllClear};
    case kSim1:
      if (b1 == 0) return {9, kLiteral};
      if (b2 == 1) return {2, kReference1};
      return {3, b3 ? kAllSet : kAllClear};
    case kSim2:
      if (b1 == 0) return {9, kLiteral};
      if (b2 == 0) return {3, b3 ? kAllSet : kAllClear};
      return {3, static_cast<RowKind>(kReference1 + b3)};
    case kSim4: return {2, static_cast<RowKind>(kReference1 + ((bits >> 7) & 3))};
    case kTileClassCount: break;
  }
  return {0, kRawRow};
}

// Every class's row codes looked up by the next 9 bits, so that a row
// takes one lookup whatever its code.
using RowMeaningTable = std::array<std::array<RowMeaning, 1 << kRowLookupBits>, kTileClassCount>;

constexpr RowMeaningTable MakeRowMeanings() {
  RowMeaningTable table{};
  for (int c = 0; c < kTileClassCount; ++c) {
    for (unsigned bits = 0; bits < table[c].size(); ++bits) {
      table[c][bits] = RowMeaningOf(static_cast<TileClass>(c), bits);
    }
  }
  return table;
}

inline constexpr RowMeaningTable kRowMeanings = MakeRowMeanings();

}  // namespace quillo
