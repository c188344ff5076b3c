// Which pixel is ink (a set bit in a tile). Luminance is taken on the
// stored 16-bit values as (299 R + 587 G + 114 B) / 1000; a pixel is ink
// when it is below half (at or above half when inverted). A pixel whose
// alpha is below half is background either way.
#pragma once

#include <cstdint>
#include <span>

namespace quillo {

inline bool IsInk(uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha, bool invert) {
  constexpr uint32_t kHalf = 0x8000;
  if (alpha < kHalf) return false;
  const uint32_t weighted = 299U * red + 587U * green + 114U * blue;
  return (weighted < 1000U * kHalf) != invert;
}

// One row of RGBA pixels, 16 bits a channel, as ink bits: bit 7 of byte 0
// is the leftmost pixel. `ink` holds (pixels + 7) / 8 bytes.
void InkRow(std::span<const uint16_t> rgba, bool invert, std::span<uint8_t> ink);

}  // namespace quillo
