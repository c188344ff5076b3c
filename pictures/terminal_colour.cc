/*
 * Turns a colour into the SGR text that selects it. AppendColourCode chooses the form; for the
 * 256-colour palette it takes the number from Nearest256, which sets the best cube colour, found a
 * channel at a time, against the best grey, found over all three channels together. No state is
 * kept between calls.
 */
#include "pictures/terminal_colour.h"

#include <array>
#include <limits>

namespace quillo {
namespace {

constexpr std::array<uint32_t, 6> kCubeLevels{0, 95, 135, 175, 215, 255};
constexpr uint32_t kCubeFirst = 16;
constexpr uint32_t kGreyFirst = 232;
constexpr uint32_t kGreys = 24;

// The difference wraps when a is below b, yet its square comes out right modulo 2^32: 95 and 135
// give 1600 in either order.
uint32_t Square(uint32_t a, uint32_t b) { return (a - b) * (a - b); }

// The nearest cube level's step (0 to 5), the lower where two are as near.
uint32_t CubeStep(uint32_t value) {
  uint32_t best = 0;
  for (uint32_t step = 1; step < kCubeLevels.size(); ++step)
    if (Square(kCubeLevels[step], value) < Square(kCubeLevels[best], value)) best = step;
  return best;
}

}  // namespace

uint8_t Nearest256(const Rgba& colour) {
  const std::array<uint32_t, 3> channels{colour.red, colour.green, colour.blue};
  uint32_t cube = 0;
  uint32_t cube_distance = 0;
  for (const uint32_t channel : channels) {
    const uint32_t step = CubeStep(channel);
    // The steps are the digits of a base-6 number, red highest: 215,0,0 has steps 4,0,0, so cube
    // ends as 4 * 36 = 144, and 16 + 144 is colour 160.
    cube = cube * 6 + step;
    cube_distance += Square(kCubeLevels[step], channel);
  }
  uint32_t grey = 0;
  uint32_t grey_distance = std::numeric_limits<uint32_t>::max();
  for (uint32_t number = 0; number < kGreys; ++number) {
    const uint32_t level = 8 + 10 * number;
    const uint32_t distance =
        Square(level, channels[0]) + Square(level, channels[1]) + Square(level, channels[2]);
    if (distance < grey_distance) {
      grey = number;
      grey_distance = distance;
    }
  }
  // The cube's numbers come before the ramp's: a tie goes to the cube.
  return static_cast<uint8_t>(grey_distance < cube_distance ? kGreyFirst + grey : kCubeFirst + cube);
}

void AppendColourCode(std::string& text, TerminalColours colours, const Rgba& colour, TerminalLayer layer) {
  if (colours == TerminalColours::kNone) return;
  const bool foreground = layer == TerminalLayer::kForeground;
  if (colour.alpha < 128) {
    text += foreground ? "\x1b[39m" : "\x1b[49m";
    return;
  }
  text += foreground ? "\x1b[38;" : "\x1b[48;";
  if (colours == TerminalColours::k256) {
    text += "5;";
    text += std::to_string(Nearest256(colour));
  } else {
    text += "2;";
    text += std::to_string(colour.red);
    text += ';';
    text += std::to_string(colour.green);
    text += ';';
    text += std::to_string(colour.blue);
  }
  text += 'm';
}

}  // namespace quillo
