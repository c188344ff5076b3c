// Turns the rows of one picture, in its own format (pixel_format.h), into
// colour numbers of a machine, as ink.h turns them into ink. Each sample is
// taken to 8 bits first: fewer bits repeat (4-bit 5 is 55h), 16 bits round
// to the nearest ((v + 128) / 257). Then each pixel takes its nearest
// colour (nearest_colour.h); a pixel whose alpha is below half, or whose
// value the tRNS chunk makes transparent, takes kClearColour.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pictures/nearest_colour.h"
#include "pictures/pixel_format.h"
#include "tiles/tile_colour.h"

namespace quillo {

class ColourRows {
 public:
  ColourRows(const PixelFormat& format, ColourMachine machine);

  // The colour number of each of `row`'s pixels, one a byte, in order from
  // colours[0] (row.pixels of them). False when a pixel is a palette index
  // past the palette.
  bool Convert(const PixelRow& row, std::span<uint8_t> colours) const;

 private:
  bool FromPacked(const PixelRow& row, std::span<uint8_t> colours) const;
  void FromBytes(const PixelRow& row, std::span<uint8_t> colours) const;
  void FromWords(const PixelRow& row, std::span<uint8_t> colours) const;

  PixelFormat format_;
  const NearestColours& nearest_;
  // Depth 8 and below, grey and palette: a stored value to its colour, or
  // kBadIndex for a palette index past the palette.
  std::array<uint8_t, 256> value_colour_{};
  // An 8-bit grey level to its colour.
  std::array<uint8_t, 256> grey_colour_{};
};

}  // namespace quillo
