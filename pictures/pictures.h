// Tiles from a PNG picture and tiles drawn as a PNG sheet.
//
// Reading: tiles are cut in reading order, left to right and then top to
// bottom; with a block larger than a tile, each block's tiles in reading
// order, block after block in reading order, so that a 16x16 sprite's four
// tiles stay together. Memory stays in proportion to one band of blocks
// (block height x width / 8 bytes, and one decoded row of 8 bytes a pixel);
// an interlaced picture needs its whole ink bitmap (width x height / 8
// bytes) because its rows arrive in seven passes.
//
// Writing: a sheet of `columns` tiles a row (fewer when there are fewer
// tiles), no gap, ink black on white, each pixel `scale` x `scale`, as
// 1-bit grey. At scale 1 a text chunk holds the tile count, so that reading
// it back gives exactly the tiles; a sheet without it (a scaled one, or one
// drawn elsewhere) gives every cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pictures/ink.h"
#include "pictures/picture_io.h"

namespace quillo {

struct BlockSize {
  uint32_t width = kTilePixels;
  uint32_t height = kTilePixels;
};

struct PictureReading {
  bool invert = false;                     // ink at or above the threshold instead of below (ink.h)
  uint32_t threshold = kDefaultThreshold;  // the luminance cut-off, in percent
  BlockSize block;
};

// The eight bytes every PNG file starts with.
inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

bool StartsLikePng(std::string_view first_bytes);

// "WxH" with both multiples of 8 (e.g. "16x16"); nothing for anything else.
std::optional<BlockSize> ParseBlockSize(std::string_view text);

// Reads the PNG from `read` and hands its tiles to `on_tiles`, a band at a
// time. Fails, naming `name`, for a picture whose size is no whole number
// of blocks or is over kMaxPicturePixels, and for a damaged file.
void ReadPngTiles(const PictureRead& read, std::string_view name, const PictureReading& reading,
                  const PictureTiles& on_tiles);

struct SheetLayout {
  uint32_t columns = 16;
  uint32_t scale = 1;
};

inline constexpr uint32_t kMaxScale = 64;

// Draws `tiles` as a sheet. Fails, naming `name`, when there are no tiles
// or the sheet would be over kMaxPicturePixels.
void WriteSheet(std::span<const uint8_t> tiles, const SheetLayout& layout, std::string_view name,
                const PictureWrite& write);

}  // namespace quillo
