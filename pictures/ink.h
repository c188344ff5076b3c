// Which pixel is ink (a set bit in a tile), the one rule every picture is
// read by. Each sample is widened to 16 bits as its bits repeat (8-bit v is
// v * 257, 1-bit 1 is 65535), and luminance is (299 R + 587 G + 114 B) /
// 1000 of those values. A pixel is ink when its luminance is below the
// threshold, `threshold` percent of 65536 (50: below 0x8000, half); with
// `invert`, when it is at or above it. A pixel whose alpha is below half is
// background either way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "pictures/pixel_format.h"

namespace quillo {

inline constexpr uint32_t kDefaultThreshold = 50;

struct InkRule {
  uint32_t threshold = kDefaultThreshold;  // percent, 0 to 100
  bool invert = false;
};

// The luminance times 1000, in whole numbers: at most 65535000.
inline uint32_t WeightedLuminance(uint16_t red, uint16_t green, uint16_t blue) {
  return 299U * red + 587U * green + 114U * blue;
}

// A percent of the threshold, in weighted luminance.
inline constexpr uint64_t kWeightedPercent = 655360;

inline bool IsInk(uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha, const InkRule& rule) {
  constexpr uint32_t kHalf = 0x8000;
  if (alpha < kHalf) return false;
  // luminance < threshold / 100 * 65536, in whole numbers
  return (WeightedLuminance(red, green, blue) < kWeightedPercent * rule.threshold) != rule.invert;
}

// Turns the rows of one picture, in its own format, into ink bits.
class InkRows {
 public:
  InkRows(const PixelFormat& format, const InkRule& rule);

  // The ink of `row`'s pixels, packed from bit 7 of ink[0] ((pixels + 7) / 8
  // bytes; the bits past the last pixel are 0). False when a pixel is a
  // palette index past the palette.
  bool Convert(const PixelRow& row, std::span<uint8_t> ink) const;

 private:
  bool FromPacked(const PixelRow& row, std::span<uint8_t> ink) const;
  void FromBytes(const PixelRow& row, std::span<uint8_t> ink) const;
  void FromWords(const PixelRow& row, std::span<uint8_t> ink) const;

  PixelFormat format_;
  InkRule rule_;
  // Depth 8 and below: a sample's value, or a palette index, to 1 (ink), 0
  // (not) or kBadIndex.
  std::array<uint8_t, 256> value_ink_{};
  // Depth 8 and below: a packed byte to the ink of its 8 / depth pixels, in
  // its low bits, with kBadByte set when one is a palette index past the palette.
  std::array<uint16_t, 256> byte_ink_{};
  // 8-bit colour: each channel's share of the weighted luminance.
  std::array<std::array<uint32_t, 256>, 3> weight_{};
};

// What the pixels of a picture were, while none of them was ink, for the
// note that says why a picture gave no ink. Looked at pixel by pixel, which
// is slow, but only as long as no ink has come.
struct InkSurvey {
  bool clear = false;   // some pixel's alpha is below half (or tRNS makes it clear)
  bool opaque = false;  // some pixel's is not
  // The weighted luminance of the darkest and the lightest opaque pixel.
  uint32_t darkest = UINT32_MAX;
  uint32_t lightest = 0;

  // `row`'s pixels; a palette index past the palette is left to InkRows.
  void Add(const PixelFormat& format, const PixelRow& row);
};

// "no ink in any tile: " and why, for pixels of `survey` read by `rule`:
// every pixel transparent, a threshold that takes none, ink on a
// transparent ground on the other side of the threshold (--invert), art
// lighter than the threshold throughout, or a picture of one shade.
std::string NoInkNote(const InkSurvey& survey, const InkRule& rule);

}  // namespace quillo
