// A picture's rows as its file stores them: the codec hands them on so, and
// each reader turns them into what it needs (ink bits, ink.h), so that no
// row is widened to a form that holds more than the file did.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillo {

// The PNG colour types, by their numbers in the file.
enum class ColourType : uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;  // from the tRNS chunk; 255 where it says nothing
};

struct PixelFormat {
  ColourType colour = ColourType::kGrey;
  uint8_t depth = 8;  // bits a sample: 1, 2, 4, 8 or 16; 16-bit samples big-endian, as stored
  // kPalette: the entries there are; an index past them is a damaged file.
  std::vector<PaletteEntry> palette;
  // kGrey (the first) and kRgb: the stored sample values a tRNS chunk makes
  // transparent.
  std::optional<std::array<uint16_t, 3>> transparent;
};

// The samples a pixel holds.
inline uint32_t ChannelsOf(ColourType colour) {
  switch (colour) {
    case ColourType::kGrey:
    case ColourType::kPalette: return 1;
    case ColourType::kGreyAlpha: return 2;
    case ColourType::kRgb: return 3;
    case ColourType::kRgba: return 4;
  }
  return 1;
}

// The bytes `pixels` pixels take in a row, packed as the file packs them.
inline size_t RowBytesOf(const PixelFormat& format, uint32_t pixels) {
  return (uint64_t{pixels} * ChannelsOf(format.colour) * format.depth + 7) / 8;
}

// One decoded row: the pixels of picture row `y` at x = first_x, first_x +
// x_step, ... An interlaced picture's rows come so, a pass at a time, when
// its codec leaves them in passes (PngSize::in_passes); every other row is
// whole (first_x 0, x_step 1) and they come from the top.
struct PixelRow {
  std::span<const uint8_t> samples;
  uint32_t pixels = 0;
  uint32_t y = 0;
  uint32_t first_x = 0;
  uint32_t x_step = 1;
};

}  // namespace quillo
