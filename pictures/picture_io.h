// How pictures meet the rest of the program: bytes come in through a
// ReadBytes and go out through a WriteBytes (common/byte_io.h), and tiles
// are handed on as rows of whole tiles of their shape (tiles/tile_shape.h:
// a byte a row, top row first, bit 7 leftmost).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/byte_io.h"
#include "tiles/tile_format.h"
#include "tiles/tile_shape.h"

namespace quillo {

using PictureTiles = OnTiles;

// Pixels a byte of a packed row holds, bit 7 the leftmost.
inline constexpr uint32_t kPixelsAByte = 8;

// The tiles a row of a sheet, and a band of show, holds when nothing says.
inline constexpr uint32_t kDefaultColumns = 16;

// The most pixels a picture may have, read or written. A header that claims
// more is refused before any pixel is decoded, so that a small file that
// states a huge size costs nothing. At the limit a picture holds a million
// tiles.
inline constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 26;

// The widest picture, 8192 tiles: a decoded row then takes at most 512 KiB
// (16-bit RGBA), so that reading any picture stays within a few MiB beside
// its ink. The tallest follows from the two limits: 2^23 rows, a tile wide.
inline constexpr uint32_t kMaxPictureWidth = uint32_t{1} << 16;
inline constexpr uint32_t kMaxPictureHeight = static_cast<uint32_t>(kMaxPicturePixels / kTileShape.width);

}  // namespace quillo
