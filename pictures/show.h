// Tiles drawn as text for a terminal. Each character holds two pixel rows
// with the half blocks: the upper half the even row, the lower half the odd
// one ("▀", "▄", "█", or a space), so an 8x8 tile is 8 characters wide
// and 4 lines high. With `ascii`, one line a pixel row, "#" for ink and "." for
// the rest. Tiles stand side by side with one blank column between them,
// `columns` to a band, a blank line between bands; with `numbers`, each
// tile's number (from 0) stands above it. Lines end at their last ink. No
// colour is set: ink is drawn in the terminal's own foreground.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/picture_io.h"

namespace quillo {

struct ShowLayout {
  uint32_t columns = kDefaultColumns;
  bool numbers = false;
  bool ascii = false;
  TileShape tile = kTileShape;  // of an even height: a character holds two rows
};

// How many tiles of `tile`'s shape fit side by side in a terminal `width`
// characters wide (at least one).
uint32_t TilesAcross(uint32_t width, const TileShape& tile = kTileShape);

// The line of the numbers of `tiles` tiles from `first`, each above its tile
// (line end included).
std::string TileNumbersLine(uint64_t first, size_t tiles, const TileShape& tile);

// Draws tiles as they come, a band at a time; Finish draws the last band.
class TileShow {
 public:
  TileShow(const ShowLayout& layout, WriteBytes write);
  void Add(std::span<const uint8_t> tiles);
  void Finish();

 private:
  void DrawBand();

  ShowLayout layout_;
  WriteBytes write_;
  std::vector<uint8_t> band_;  // the tiles of the band being gathered
  uint64_t first_number_ = 0;
  std::string text_;
};

}  // namespace quillo
