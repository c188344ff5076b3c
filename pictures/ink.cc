/*
 * Packs one row of 16-bit RGBA pixels into ink bits, clearing the output first because the loop
 * can set bits but not clear them.
 */
#include "pictures/ink.h"

#include <algorithm>

namespace quillo {

void InkRow(std::span<const uint16_t> rgba, bool invert, std::span<uint8_t> ink) {
  std::fill(ink.begin(), ink.end(), uint8_t{0});
  const size_t pixels = rgba.size() / 4;
  for (size_t x = 0; x < pixels; ++x) {
    const uint16_t* pixel = &rgba[4 * x];
    if (IsInk(pixel[0], pixel[1], pixel[2], pixel[3], invert))
      ink[x / 8] |= static_cast<uint8_t>(0x80U >> (x % 8));
  }
}

}  // namespace quillo
