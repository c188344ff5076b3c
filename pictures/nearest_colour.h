// Which colour number a pixel takes on a machine (tiles/tile_colour.h):
// the palette colour nearest its 8-bit red, green and blue, by the squared
// distance dr² + dg² + db², the lower number where two are as near (so
// normal red, D70000, wins over bright red at EB0000). The Spectrum's
// colours are its 15, bright black left out (black is 0); the MSX's are 1
// to 15, and 0, transparent, is only for a pixel whose alpha is below half.
//
// The rule is looked up, not worked out a pixel at a time: the colour cube
// is cut into 32x32x32 small cubes, each holding the colours that can be
// nearest somewhere in it. Most hold one (every colour of an artist's
// palette lies in such a cube), and only the rest compare distances, to
// those few colours.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "tiles/tile_colour.h"

namespace quillo {

// The rule, worked out from every distance: what the table is held to.
uint8_t NearestColourOf(ColourMachine machine, uint8_t red, uint8_t green, uint8_t blue);

class NearestColours {
 public:
  explicit NearestColours(ColourMachine machine);

  uint8_t Of(uint8_t red, uint8_t green, uint8_t blue) const {
    const uint16_t candidates =
        cubes_[static_cast<uint32_t>(red >> 3) << 10 | static_cast<uint32_t>(green >> 3) << 5 | blue >> 3];
    if ((candidates & (candidates - 1)) == 0) return static_cast<uint8_t>(std::countr_zero(candidates));
    return Among(candidates, red, green, blue);
  }

 private:
  uint8_t Among(uint16_t candidates, uint8_t red, uint8_t green, uint8_t blue) const;

  MachinePalette palette_;
  // Each small cube's candidates, bit n for colour n.
  std::array<uint16_t, 32768> cubes_{};
};

// The table of each machine, made once and shared (64 KiB each).
const NearestColours& NearestColoursOf(ColourMachine machine);

}  // namespace quillo
