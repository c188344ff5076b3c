// Tiles in colour drawn for a terminal that takes colour codes
// (platform/terminal.h, terminal_colour.h), laid out as show.h lays tiles
// out. Each character holds two pixel rows: "▀" in the upper pixel's
// colour on the lower one's. A clear pixel (the MSX's transparent) takes
// the terminal's own background: "▄" in the lower pixel's colour under a
// clear one, a space where both are. A code is written only where a colour
// changes, and each line that set one ends by setting the terminal's own
// colours back, so that nothing after it is coloured.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pictures/show.h"
#include "pictures/terminal_colour.h"
#include "tiles/tile_set.h"

namespace quillo {

class ColourTileShow {
 public:
  ColourTileShow(const ShowLayout& layout, ColourMachine machine, TerminalColours colours, WriteBytes write);
  void Add(std::span<const ColourTile> tiles);
  void Finish();

 private:
  // A colour a layer has: the terminal's own, or one of the palette's.
  using Layer = std::optional<Rgba>;

  void DrawBand();
  void DrawLine(uint32_t row);
  // `glyph` with the layers as given; a layer not given is left as it is.
  void Put(std::string_view glyph, const std::optional<Layer>& foreground, const Layer& background);

  ShowLayout layout_;
  ColourMachine machine_;
  TerminalColours colours_;
  WriteBytes write_;
  std::vector<ColourTile> band_;
  uint64_t first_number_ = 0;
  std::string text_;
  Layer foreground_;  // as the line has set them so far
  Layer background_;
  size_t drawn_end_ = 0;  // where the line's last glyph other than a space ends
};

}  // namespace quillo
