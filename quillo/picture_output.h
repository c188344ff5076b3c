// Tiles written as pictures: a PNG sheet (png) or characters for a
// terminal (show).
#pragma once

#include <cstdint>
#include <span>

#include "quillo/options.h"
#include "quillo/quillo_run.h"

namespace quillo {

// Writes `tiles` (eight bytes a tile) as `options.verb` asks.
void WritePicture(const Options& options, std::span<const uint8_t> tiles, const WriteBytes& write);

}  // namespace quillo
