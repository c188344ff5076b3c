// The shape of the tiles that pictures are cut into, sheets and the terminal
// draw and tile source lays out: width and height in pixels. A row is a
// byte, bit 7 its leftmost pixel, rows top first, so a tile takes a byte
// for each row of its height. The tile code packs 8x8 tiles, and 8x8 is the
// one shape the tools take today.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tiles/tile_format.h"

namespace quillo {

struct TileShape {
  uint32_t width;   // pixels: 8, one byte a row
  uint32_t height;  // pixels: its rows
  // The bytes a tile of this shape takes: one a row.
  constexpr size_t Bytes() const { return height; }
  constexpr bool operator==(const TileShape&) const = default;
};

// Every tile's shape today: the tile code's.
inline constexpr TileShape kTileShape{8, kTileRows};
static_assert(kTileShape.Bytes() == kTileBytes);

}  // namespace quillo
