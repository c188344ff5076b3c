// The survey of a picture that has given no ink yet, and the note on why
// it gave none (ink.h).
#include <algorithm>
#include <optional>

#include "pictures/ink.h"

namespace quillo {
namespace {

// Sample `index` of a row (counting every channel), as stored, `depth`
// bits each: a constant, so that each depth's loop is its own.
template <uint32_t depth>
uint32_t StoredSample(const uint8_t* samples, uint64_t index) {
  if constexpr (depth == 16) {
    return uint32_t{samples[index * 2]} << 8 | samples[index * 2 + 1];
  } else if constexpr (depth == 8) {
    return samples[index];
  } else {
    const uint64_t bit = index * depth;
    return (samples[bit / 8] >> (8 - depth - bit % 8)) & ((1U << depth) - 1);
  }
}

// A stored sample widened to 16 bits as its bits repeat.
uint16_t Widened(uint32_t value, uint32_t depth) {
  return static_cast<uint16_t>(depth == 16 ? value : value * 65535U / ((1U << depth) - 1));
}

struct Rgba {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  uint16_t alpha = 0xFFFF;
};

// The pixel of these stored samples, as the ink rule sees it; none for a
// palette index past the palette.
std::optional<Rgba> RgbaOf(const PixelFormat& format, const std::array<uint32_t, 4>& stored) {
  const uint32_t depth = format.depth;
  const auto& key = format.transparent;
  switch (format.colour) {
    case ColourType::kPalette: {
      if (stored[0] >= format.palette.size()) return std::nullopt;
      const PaletteEntry& entry = format.palette[stored[0]];
      return Rgba{static_cast<uint16_t>(entry.red * 257), static_cast<uint16_t>(entry.green * 257),
                  static_cast<uint16_t>(entry.blue * 257), static_cast<uint16_t>(entry.alpha * 257)};
    }
    case ColourType::kGrey: {
      const uint16_t level = Widened(stored[0], depth);
      return Rgba{level, level, level, key && (*key)[0] == stored[0] ? uint16_t{0} : uint16_t{0xFFFF}};
    }
    case ColourType::kGreyAlpha: {
      const uint16_t level = Widened(stored[0], depth);
      return Rgba{level, level, level, Widened(stored[1], depth)};
    }
    case ColourType::kRgb: {
      const bool clear = key && (*key)[0] == stored[0] && (*key)[1] == stored[1] && (*key)[2] == stored[2];
      return Rgba{Widened(stored[0], depth), Widened(stored[1], depth), Widened(stored[2], depth),
                  clear ? uint16_t{0} : uint16_t{0xFFFF}};
    }
    case ColourType::kRgba:
      return Rgba{Widened(stored[0], depth), Widened(stored[1], depth), Widened(stored[2], depth),
                  Widened(stored[3], depth)};
  }
  return std::nullopt;
}

// A weighted luminance in whole percent of the threshold's scale, rounded.
uint64_t Percent(uint64_t weighted) { return (weighted + kWeightedPercent / 2) / kWeightedPercent; }

// Opaque pixels all over, and all on the ground's side of the threshold.
std::string AllOpaqueNote(const InkSurvey& survey, const InkRule& rule) {
  if (survey.darkest == survey.lightest) return "every pixel is the same shade";
  if (!rule.invert) {
    // The least threshold that takes the darkest pixel, if it leaves the lightest.
    const uint64_t least = survey.darkest / kWeightedPercent + 1;
    if (kWeightedPercent * least <= survey.lightest) {
      return "no pixel is darker than --threshold " + std::to_string(rule.threshold) + " (the darkest is " +
             std::to_string(Percent(survey.darkest)) + "%): try a higher --threshold";
    }
  } else {
    const uint64_t most = survey.lightest / kWeightedPercent;
    if (kWeightedPercent * most > survey.darkest) {
      // Rounded below the threshold that it is below.
      const uint64_t lightest = std::min<uint64_t>(Percent(survey.lightest), rule.threshold - 1);
      return "with --invert, no pixel is as light as --threshold " + std::to_string(rule.threshold) +
             " (the lightest is " + std::to_string(lightest) + "%): try a lower --threshold";
    }
  }
  return "every pixel is nearly the same shade";
}

template <uint32_t depth>
void AddPixels(InkSurvey& survey, const PixelFormat& format, const PixelRow& row) {
  const uint32_t channels = ChannelsOf(format.colour);
  // Alpha, where a pixel has it, is its last sample: a clear pixel is
  // known by it alone, and a clear picture is soon looked at.
  const bool alpha = format.colour == ColourType::kGreyAlpha || format.colour == ColourType::kRgba;
  constexpr uint32_t kHalf = 1U << (depth - 1);
  std::array<uint32_t, 4> stored{};
  std::array<uint32_t, 4> last{};
  bool seen = false;
  for (uint32_t x = 0; x < row.pixels && !(survey.clear && survey.opaque); ++x) {
    if (alpha && StoredSample<depth>(row.samples.data(), uint64_t{x} * channels + channels - 1) < kHalf) {
      survey.clear = true;
      continue;
    }
    for (uint32_t channel = 0; channel < channels; ++channel)
      stored[channel] = StoredSample<depth>(row.samples.data(), uint64_t{x} * channels + channel);
    // A run of one value, as blank art mostly is, is looked at once.
    if (seen && stored == last) continue;
    seen = true;
    last = stored;
    const std::optional<Rgba> pixel = RgbaOf(format, stored);
    if (!pixel) continue;
    if (pixel->alpha < 0x8000) {
      survey.clear = true;
      continue;
    }
    survey.opaque = true;
    const uint32_t weighted = WeightedLuminance(pixel->red, pixel->green, pixel->blue);
    survey.darkest = std::min(survey.darkest, weighted);
    survey.lightest = std::max(survey.lightest, weighted);
  }
}

}  // namespace

// Once a clear and an opaque pixel are seen, the note is known (ink on a
// clear ground), and the rest is not looked at.
void InkSurvey::Add(const PixelFormat& format, const PixelRow& row) {
  switch (format.depth) {
    case 1: AddPixels<1>(*this, format, row); return;
    case 2: AddPixels<2>(*this, format, row); return;
    case 4: AddPixels<4>(*this, format, row); return;
    case 8: AddPixels<8>(*this, format, row); return;
    default: AddPixels<16>(*this, format, row); return;
  }
}

std::string NoInkNote(const InkSurvey& survey, const InkRule& rule) {
  const std::string start = "no ink in any tile: ";
  if (!survey.opaque) return start + "every pixel is transparent";
  if (!rule.invert && rule.threshold == 0) return start + "--threshold 0 takes no pixel as ink";
  if (rule.invert && rule.threshold == 100) return start + "--invert --threshold 100 takes no pixel as ink";
  if (survey.clear) {
    return start + (rule.invert ? "dark ink on a transparent ground? try without --invert"
                                : "light ink on a transparent ground? try --invert");
  }
  return start + AllOpaqueNote(survey, rule);
}

}  // namespace quillo
