// Random tiles for tests: rows drawn from a small random palette, so that
// rows repeat, with solid rows mixed in. Palettes of one to eight rows and
// 0 to 60 % solid rows give every class, from eight distinct rows (raw) to
// four pairs (4-sim).
#pragma once

#include <array>
#include <random>

#include "tiles/tile_format.h"

namespace quillo::testing {

inline Tile RandomTile(std::mt19937& random) {
  const int palette_size = 1 + static_cast<int>(random() % 8);
  const int solid_percent = static_cast<int>(random() % 4) * 20;
  std::array<TileRow, 8> palette;
  for (TileRow& row : palette) row = static_cast<TileRow>(random());
  Tile tile;
  for (TileRow& row : tile) {
    if (static_cast<int>(random() % 100) < solid_percent) {
      row = random() % 2 ? 0xFF : 0x00;
    } else {
      row = palette[random() % palette_size];
    }
  }
  return tile;
}

}  // namespace quillo::testing
