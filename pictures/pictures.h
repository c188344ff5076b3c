// Tiles from a PNG picture and tiles drawn as a PNG sheet.
//
// Reading: tiles are cut in reading order, left to right and then top to
// bottom; with a block larger than a tile, each block's tiles in reading
// order, block after block in reading order, so that a 16x16 sprite's four
// tiles stay together. A sheet with gaps between its tiles and a border
// round them is read as the tiles alone, side by side (tile_grid.h).
// Memory stays in proportion to one band of blocks (block height x width /
// 8 bytes) and one row as the file stores it; an interlaced picture needs
// its whole ink bitmap (width x height / 8 bytes) because its rows arrive
// in seven passes.
//
// Writing: a sheet of `columns` tiles a row (fewer when there are fewer
// tiles), no gap, ink black on white, each pixel `scale` x `scale`, as
// 1-bit grey. At scale 1 a text chunk holds the tile count, so that reading
// it back gives exactly the tiles; a sheet without it (a scaled one, or one
// drawn elsewhere) gives every cell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/ink.h"
#include "pictures/picture_io.h"
#include "pictures/png_codec.h"
#include "pictures/tile_grid.h"
#include "tiles/tile_set.h"

namespace quillo {

struct BlockSize {
  uint32_t width = kTileShape.width;
  uint32_t height = kTileShape.height;
};

// What a reading finds of a picture before its first tile: where its cells
// lie, and how many tiles it gives (a sheet's recorded count, else every
// cell).
struct PictureCells {
  CellGrid grid;
  uint64_t tiles = 0;
};

struct PictureReading {
  bool invert = false;                     // ink at or above the threshold instead of below (ink.h)
  uint32_t threshold = kDefaultThreshold;  // the luminance cut-off, in percent
  BlockSize block = {};                    // whole tiles
  TileGaps gaps = {};                      // between the tiles and round them
  TileShape tile = kTileShape;
  PictureCells* cells = nullptr;  // when given, filled in before the first tile
};

// The eight bytes every PNG file starts with.
inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

bool StartsLikePng(std::string_view first_bytes);

// Decodes the PNG from `read` for the pixels of its tiles, the one way
// every reading of them goes (ink, colours): `on_size` gets the size of the
// tiles' picture, `on_row` its rows in the file's own format, with the gaps
// and the border that `reading` says taken out (GapCutter). Fails, naming
// `name`, for a picture over kMaxPicturePixels or kMaxPictureWidth (before
// any pixel is decoded), for one whose size is no whole number of tiles or
// blocks (with a hint, where one layout of gaps would make it whole tiles:
// gap_hint.h), and for a damaged file. Fills in reading.cells, where
// given, before the first row.
void DecodeTilePixels(const ReadBytes& read, std::string_view name, const PictureReading& reading,
                      const std::function<void(const PngSize&)>& on_size,
                      const std::function<void(const PixelFormat&, const PixelRow&)>& on_row);

// Reads the PNG from `read` and hands its tiles' ink to `on_tiles`, a band
// at a time; fails as DecodeTilePixels does. Returns a note when no tile
// has any ink, which says why ("no ink in any tile: ...", ink.h), else
// nothing.
std::string ReadPngTiles(const ReadBytes& read, std::string_view name, const PictureReading& reading,
                         const PictureTiles& on_tiles);

struct SheetLayout {
  uint32_t columns = kDefaultColumns;
  uint32_t scale = 1;
  TileShape tile = kTileShape;
};

inline constexpr uint32_t kMaxScale = 64;

// The most tiles a sheet of `layout` holds: kMaxPicturePixels.
uint64_t SheetTileLimit(const SheetLayout& layout);

// The tiles of a sheet as they come, gathered into a set (a sheet's size
// comes first in its file, so it waits for every tile). Refused, naming
// `name`, as soon as they are more than a sheet of `layout` holds, so that
// an endless input costs no more.
class SheetTiles {
 public:
  // In colour with a machine: tiles then come as AddColour's.
  SheetTiles(const SheetLayout& layout, std::string_view name, std::optional<ColourMachine> machine = {});
  void Add(std::span<const uint8_t> tiles);
  void AddColour(std::span<const ColourTile> tiles);
  const TileSet& Set() const { return set_; }

 private:
  SheetLayout layout_;
  uint64_t limit_;
  std::string name_;
  TileSet set_;
};

// Draws `tiles` as a sheet: in colour when the set has a machine (a 4-bit
// palette of its colours, the cells without a tile its colour 0). Fails,
// naming `name`, when there are no tiles or more than a sheet holds.
void WriteSheet(const TileSet& tiles, const SheetLayout& layout, std::string_view name,
                const WriteBytes& write);

}  // namespace quillo
