// A hint for a picture refused for its size: the one layout of gaps and
// border that would make it whole tiles, said only where exactly one does
// and the pixels where its gaps and border stand are all of one stored
// value, so that art which merely has the wrong size gets no wrong guess.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/pixel_format.h"
#include "pictures/tile_grid.h"

namespace quillo {

class GapHint {
 public:
  // The layouts other than `given` (of spacing and margin up to
  // kMostGapLooked each) in which a picture of `width` x `height` is whole
  // tiles of `tile`, and whole blocks of `block_width` x `block_height`.
  GapHint(uint32_t width, uint32_t height, const TileShape& tile, uint32_t block_width, uint32_t block_height,
          const TileGaps& given);

  // Some layout is left to look at.
  bool Open() const { return !layouts_.empty(); }
  // Drops the layouts whose gaps and border in `row` hold another value
  // than they have held so far.
  void Look(const PixelFormat& format, const PixelRow& row);
  // " (looks like 6x3 tiles with 1-pixel gaps: try --spacing 1)" for the
  // one layout left, else nothing.
  std::string Text() const;

  static constexpr uint32_t kMostGapLooked = 8;

 private:
  struct Layout {
    TileGrid grid;
    std::optional<uint64_t> value;  // what its gaps hold, once seen
  };

  std::vector<Layout> layouts_;
  TileGaps given_;
};

}  // namespace quillo
