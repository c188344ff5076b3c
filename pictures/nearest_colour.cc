#include "pictures/nearest_colour.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace quillo {
namespace {

constexpr uint32_t kCubeSide = 8;      // values of a channel a small cube spans
constexpr uint32_t kCubesAcross = 32;  // small cubes along a channel

// The colours a pixel of some colour may take: all but bright black on the
// Spectrum, all but transparent on the MSX.
uint32_t ColoursOfPixels(ColourMachine machine) {
  return machine == ColourMachine::kZxSpectrum ? 0xFEFFU : 0xFFFEU;
}

uint32_t Distance(const Rgba& colour, uint32_t red, uint32_t green, uint32_t blue) {
  const auto square = [](uint32_t a, uint32_t b) { return (a - b) * (a - b); };
  return square(colour.red, red) + square(colour.green, green) + square(colour.blue, blue);
}

uint8_t NearestAmong(const MachinePalette& palette, uint32_t candidates, uint32_t red, uint32_t green,
                     uint32_t blue) {
  uint32_t best = 0;
  uint32_t best_distance = std::numeric_limits<uint32_t>::max();
  // Lower numbers first, and only a nearer colour takes over: a tie keeps the lower.
  for (; candidates != 0; candidates &= candidates - 1) {
    const uint32_t colour = static_cast<uint32_t>(std::countr_zero(candidates));
    const uint32_t distance = Distance(palette[colour], red, green, blue);
    if (distance < best_distance) {
      best = colour;
      best_distance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

// The nearest colour at each corner of the small cubes, the corners at 0, 8,
// ..., 256 along each channel (256 lies past the last value, which only
// makes the last cubes' test the stricter).
std::vector<uint8_t> CornerColours(const MachinePalette& palette, uint32_t colours) {
  constexpr uint32_t kCorners = kCubesAcross + 1;
  std::vector<uint8_t> corners(size_t{kCorners} * kCorners * kCorners);
  for (uint32_t r = 0; r < kCorners; ++r)
    for (uint32_t g = 0; g < kCorners; ++g)
      for (uint32_t b = 0; b < kCorners; ++b)
        corners[(r * kCorners + g) * kCorners + b] =
            NearestAmong(palette, colours, r * kCubeSide, g * kCubeSide, b * kCubeSide);
  return corners;
}

// The least and the most a channel's part of the squared distance from
// `level` can be over the values from..from + 7.
uint32_t LeastPart(uint32_t level, uint32_t from) {
  const uint32_t to = from + kCubeSide - 1;
  const uint32_t gap = level < from ? from - level : level > to ? level - to : 0;
  return gap * gap;
}
uint32_t MostPart(uint32_t level, uint32_t from) {
  const uint32_t to = from + kCubeSide - 1;
  const uint32_t gap =
      std::max(level > from ? level - from : from - level, level > to ? level - to : to - level);
  return gap * gap;
}

// The colours that can be nearest somewhere in the small cube from `from`:
// the one colour of all its corners, when they agree (each colour is
// nearest over a convex region, ties going one fixed way, so the cube is
// that colour's throughout); else every colour whose least distance to the
// cube is no more than some colour's most.
uint16_t CubeCandidates(const MachinePalette& palette, uint32_t colours, const std::vector<uint8_t>& corners,
                        const std::array<uint32_t, 3>& cube) {
  constexpr uint32_t kCorners = kCubesAcross + 1;
  const uint8_t first = corners[(cube[0] * kCorners + cube[1]) * kCorners + cube[2]];
  bool agree = true;
  for (uint32_t corner = 1; corner < 8; ++corner) {
    const uint32_t r = cube[0] + (corner >> 2 & 1U);
    const uint32_t g = cube[1] + (corner >> 1 & 1U);
    const uint32_t b = cube[2] + (corner & 1U);
    agree = agree && corners[(r * kCorners + g) * kCorners + b] == first;
  }
  if (agree) return static_cast<uint16_t>(1U << first);
  std::array<uint32_t, kMachineColours> least{};
  uint32_t bound = std::numeric_limits<uint32_t>::max();
  for (uint32_t colour = 0; colour < kMachineColours; ++colour) {
    if ((colours & (1U << colour)) == 0) continue;
    const Rgba& c = palette[colour];
    const std::array<uint32_t, 3> levels{c.red, c.green, c.blue};
    uint32_t most = 0;
    for (size_t channel = 0; channel < 3; ++channel) {
      least[colour] += LeastPart(levels[channel], cube[channel] * kCubeSide);
      most += MostPart(levels[channel], cube[channel] * kCubeSide);
    }
    bound = std::min(bound, most);
  }
  uint32_t candidates = 0;
  for (uint32_t colour = 0; colour < kMachineColours; ++colour)
    if ((colours & (1U << colour)) != 0 && least[colour] <= bound) candidates |= 1U << colour;
  return static_cast<uint16_t>(candidates);
}

}  // namespace

uint8_t NearestColourOf(ColourMachine machine, uint8_t red, uint8_t green, uint8_t blue) {
  return NearestAmong(PaletteOf(machine), ColoursOfPixels(machine), red, green, blue);
}

NearestColours::NearestColours(ColourMachine machine) : palette_(PaletteOf(machine)) {
  const uint32_t colours = ColoursOfPixels(machine);
  const std::vector<uint8_t> corners = CornerColours(palette_, colours);
  for (uint32_t index = 0; index < cubes_.size(); ++index) {
    const std::array<uint32_t, 3> cube{index >> 10, index >> 5 & 31U, index & 31U};
    cubes_[index] = CubeCandidates(palette_, colours, corners, cube);
  }
}

uint8_t NearestColours::Among(uint16_t candidates, uint8_t red, uint8_t green, uint8_t blue) const {
  return NearestAmong(palette_, candidates, red, green, blue);
}

const NearestColours& NearestColoursOf(ColourMachine machine) {
  // Each made the first time it is asked for, and only then.
  if (machine == ColourMachine::kZxSpectrum) {
    static const NearestColours kZx(ColourMachine::kZxSpectrum);
    return kZx;
  }
  static const NearestColours kMsx(ColourMachine::kMsx);
  return kMsx;
}

}  // namespace quillo
