// The tile encoder: each tile's class and its code (the code is described
// in tiles/tile_format.h), appended to the bit stream.
//
// A tile's references are its non-solid rows that occur at least twice, in
// the order of their first rows; eight rows hold at most four. Four make a
// 4-sim tile. Of three, two stay: a first reference seen only twice gives
// way to the other two, one seen three times or more stays and the third
// goes. One or two make a 1-sim or 2-sim tile and none a 0-sim tile, unless
// that code would take 67 bits or more: the tile is then raw.
#pragma once

#include <cstdint>

#include "codec/bit_stream.h"
#include "tiles/tile_format.h"

namespace quillo {

// The class `tile` falls into (what CompressTile counts and writes).
TileClass ClassifyTile(const Tile& tile);

// Appends the code of `tile` to `stream` and counts its class in `stats`.
void CompressTile(const Tile& tile, BitStream& stream, TileStats& stats);

// The same for a tile held as one word, row i in bits 8i to 8i+7: what the
// scan builds as it finds rows, so the tile never goes through memory.
void CompressTileRows(uint64_t rows, BitStream& stream, TileStats& stats);

}  // namespace quillo
