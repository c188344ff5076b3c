// The tile code. Every complete 8x8 tile becomes one code, appended to the
// bit stream with nothing between codes:
//
//   class   header  then                  row codes (rows 0..7)
//   raw     100     -                     the 8 pixels of each row
//   0-sim   0       -                     all-0 10, all-1 11, other 0+row
//   1-sim   101     ref1                  all-0 100, all-1 101, ref1 11, other 0+row
//   2-sim   110     ref1 ref2             all-0 100, all-1 101, ref1 110, ref2 111, other 0+row
//   4-sim   111     ref1 ref2 ref3 ref4   ref1 00, ref2 01, ref3 10, ref4 11
//
// A row is 8 bits, leftmost pixel first. References are non-solid rows that
// occur at least twice in the tile, in order of first appearance. Codes run
// from 17 bits (eight solid rows) to 67 (raw).
#pragma once

#include <array>
#include <cstdint>

#include "compressor/bit_stream.h"

namespace quillo {

// A row as a byte: bit 7 is the leftmost pixel, a set bit a "1" digit.
using TileRow = uint8_t;
// Rows 0 to 7, top row first.
using Tile = std::array<TileRow, 8>;

enum TileClass { kRaw, kSim0, kSim1, kSim2, kSim4, kTileClassCount };

struct TileStats {
  int64_t tiles = 0;
  std::array<int64_t, kTileClassCount> classes{};
};

// The class `tile` falls into (what CompressTile counts and writes).
TileClass ClassifyTile(const Tile& tile);

// Appends the code of `tile` to `stream` and counts its class in `stats`.
void CompressTile(const Tile& tile, BitStream& stream, TileStats& stats);

// The same for a tile held as one word, row i in bits 8i to 8i+7: what the
// scan builds as it finds rows, so the tile never goes through memory.
void CompressTileRows(uint64_t rows, BitStream& stream, TileStats& stats);

}  // namespace quillo
