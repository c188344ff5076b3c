/*
 * Holds the lookup table and the plain distance rule to the same colour numbers. Hand-picked
 * pixels pin both to stated answers, palette entries must come back as themselves, and a sweep of
 * all 2^24 colours compares the two. The sweep alone would miss a mistake they share, such as a
 * tie going the wrong way, since both end in the same distance loop; the stated answers catch
 * that.
 */
#include "pictures/nearest_colour.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillo {
namespace {

constexpr ColourMachine kZx = ColourMachine::kZxSpectrum;
constexpr ColourMachine kMsx = ColourMachine::kMsx;

struct NearestCase {
  const char* what;
  ColourMachine machine;
  // Red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
  uint32_t rgb;
  uint8_t colour;
};

// The ties are exact, so a changed level or comparison shows. FEECD7 lies 39² + 21² + 0² = 1962
// from white (D7 each) and 1² + 19² + 40² = 1962 from bright white (FF each), and 7 wins over 15.
const NearestCase kNearest[] = {
    {"black", kZx, 0x000000, 0},
    {"107 is nearer black than D7h", kZx, 0x00006B, 0},
    {"108 is nearer D7h", kZx, 0x00006C, 1},
    {"mid grey is nearer white than black", kZx, 0x7F7F7F, 7},
    {"off red", kZx, 0xC80A0A, 2},
    {"off bright yellow", kZx, 0xFAFA0A, 14},
    {"EBh is as near D7h as FFh: normal red, the lower", kZx, 0xEB0000, 2},
    {"a tie of blue and bright blue", kZx, 0x2243EB, 1},
    {"a tie of yellow and bright yellow", kZx, 0xFFD724, 6},
    {"a tie of white and bright white", kZx, 0xFEECD7, 7},
    {"black is 1, never transparent", kMsx, 0x000000, 1},
    {"mid grey", kMsx, 0x555555, 12},
    {"a tie of light green and dark blue", kMsx, 0x479CB5, 3},
    {"a tie of dark blue and magenta", kMsx, 0x8012AA, 4},
    {"a tie of dark red and medium red", kMsx, 0xF1332B, 6},
    {"a tie of light yellow and grey", kMsx, 0xC4D49F, 11},
};

TEST(NearestColourTest, TakesTheNearestAndTheLowerOfTwoAsNear) {
  for (const NearestCase& each : kNearest) {
    const auto red = static_cast<uint8_t>(each.rgb >> 16);
    const auto green = static_cast<uint8_t>(each.rgb >> 8);
    const auto blue = static_cast<uint8_t>(each.rgb);
    EXPECT_EQ(NearestColourOf(each.machine, red, green, blue), each.colour) << each.what;
    EXPECT_EQ(NearestColoursOf(each.machine).Of(red, green, blue), each.colour) << each.what;
  }
}

TEST(NearestColourTest, EveryColourOfThePaletteIsItself) {
  for (const ColourMachine machine : {kZx, kMsx}) {
    const MachinePalette& palette = PaletteOf(machine);
    for (uint8_t colour = 0; colour < kMachineColours; ++colour) {
      // Bright black is black, 0; the MSX's 0 is for clear pixels only.
      if ((machine == kZx && colour == 8) || (machine == kMsx && colour == 0)) continue;
      const Rgba& rgba = palette[colour];
      // The distance to itself is 0, so this also fails if a lower candidate has the same levels.
      EXPECT_EQ(NearestColoursOf(machine).Of(rgba.red, rgba.green, rgba.blue), colour);
    }
  }
}

// The table against the plain rule, over every colour there is.
TEST(NearestColourTest, TheTableGivesThePlainRuleForEveryColour) {
  for (const ColourMachine machine : {kZx, kMsx}) {
    const NearestColours& table = NearestColoursOf(machine);
    uint64_t wrong = 0;
    for (uint32_t rgb = 0; rgb < (1U << 24); ++rgb) {
      const auto red = static_cast<uint8_t>(rgb >> 16);
      const auto green = static_cast<uint8_t>(rgb >> 8);
      const auto blue = static_cast<uint8_t>(rgb);
      if (table.Of(red, green, blue) != NearestColourOf(machine, red, green, blue)) {
        // Only the first mismatch is printed, as a broken table could give millions; the rest are
        // just counted.
        if (wrong++ == 0) ADD_FAILURE() << "first at " << std::hex << rgb;
      }
    }
    EXPECT_EQ(wrong, 0U);
  }
}

}  // namespace
}  // namespace quillo
