// Where a picture's tiles stand when its sheet leaves room around them, as
// tile editors and paint programs export tile sets: a border of `margin`
// pixels on all four sides, and `spacing` pixels between each two tiles,
// across and down. A side of n tiles is then 2 margin + n tile sides +
// (n - 1) spacing pixels, or `spacing` more where a gap follows the last
// tile as well (cells of a tile and its gap, side by side). What the gaps
// and the border hold is left out, whatever it is: the tiles alone are
// read, as the picture they make side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pictures/pixel_format.h"
#include "tiles/tile_shape.h"

namespace quillo {

struct TileGaps {
  uint32_t spacing = 0;  // pixels between two tiles
  uint32_t margin = 0;   // pixels around them all
  constexpr bool operator==(const TileGaps&) const = default;
};

// The tiles of a picture, where its size and gaps place them.
struct TileGrid {
  TileShape tile = kTileShape;
  TileGaps gaps;
  uint32_t width = 0;  // the picture's pixels
  uint32_t height = 0;
  uint32_t columns = 0;  // its tiles, across and down
  uint32_t rows = 0;

  bool Gapless() const { return gaps == TileGaps{}; }
  // The picture the tiles make side by side, without the gaps.
  uint32_t TilesWidth() const { return columns * tile.width; }
  uint32_t TilesHeight() const { return rows * tile.height; }
  // Where a tile's first column and row stand in the picture.
  uint32_t Left(uint32_t column) const { return gaps.margin + column * (tile.width + gaps.spacing); }
  uint32_t Top(uint32_t row) const { return gaps.margin + row * (tile.height + gaps.spacing); }
  // The row of the tiles' picture that picture row `y` is; none for a row
  // of a gap or of the border.
  std::optional<uint32_t> TilesRow(uint32_t y) const;
};

// The grid of `gaps` in a picture of `width` x `height` pixels, when each
// side is a whole number of tiles (one at least) with its gaps.
std::optional<TileGrid> FitTileGrid(uint32_t width, uint32_t height, const TileShape& tile,
                                    const TileGaps& gaps);

// The first of `row`'s pixels at picture column `x` or after it (all its
// pixels when none is).
uint32_t PixelAtOrAfter(const PixelRow& row, uint32_t x);

// What a side must be for `gaps`, for a message: "at --spacing 1, width
// and height must be whole tiles of 8 with 1 between: 8, 17, 26, ...
// pixels, or 9, 18, 27, ... with a gap after each".
std::string GridSizeRule(const TileShape& tile, const TileGaps& gaps);

// Takes the gaps and the border out of a picture's rows, in the file's own
// format, so that every reader of pixels after it (ink, colours) sees the
// tiles alone, side by side: rows of a gap are dropped, and the rest hand
// on only their tiles' pixels, in the tiles' picture's places. A whole row
// stays whole; an interlaced pass's row may come as several, each a run of
// pixels at the pass's step. A gapless grid hands every row on as it is.
class GapCutter {
 public:
  explicit GapCutter(const TileGrid& grid) : grid_(grid) {}

  void Cut(const PixelFormat& format, const PixelRow& row,
           const std::function<void(const PixelFormat&, const PixelRow&)>& on_row);

 private:
  TileGrid grid_;
  std::vector<uint8_t> samples_;  // the row handed on
};

}  // namespace quillo
