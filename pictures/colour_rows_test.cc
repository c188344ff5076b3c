/*
 * Checks ColourRows against a table of small rows in grey, palette and RGB formats at several
 * depths. Each case runs for both machines: a converter is built from the case's format, turns its
 * samples into colours, and must either give the listed numbers or report failure.
 */
#include "pictures/colour_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quillo {
namespace {

constexpr ColourMachine kZx = ColourMachine::kZxSpectrum;
constexpr ColourMachine kMsx = ColourMachine::kMsx;

// One row and what it should become. The pixel count is kept apart from the samples because a
// packed row may end inside a byte: 10 pixels of 1 bit use only 2 bits of the second byte.
struct RowCase {
  const char* what;
  PixelFormat format;
  std::vector<uint8_t> samples;
  uint32_t pixels;
  std::vector<uint8_t> zx;  // the colours on each machine; empty: a bad palette index
  std::vector<uint8_t> msx;
};

// For grey only the first number of `key` is compared, so the grey cases fill the other two with
// 0.
PixelFormat Format(ColourType colour, uint8_t depth, std::optional<std::array<uint16_t, 3>> key = {}) {
  return PixelFormat{colour, depth, {}, key};
}

// Entry 1 has alpha 100, under 128, so it must come out clear despite its red. Indices from 3 up
// are past the palette.
PixelFormat PaletteFormat(uint8_t depth) {
  return PixelFormat{ColourType::kPalette, depth, {{0, 0, 0, 255}, {255, 0, 0, 100}, {0, 255, 255, 255}}, {}};
}

using T = ColourType;
// A table of rows, not a function: the cases are data.
const RowCase kCases[] = {
    {"1-bit grey, past a byte",
     Format(T::kGrey, 1),
     {0xB0, 0x40},
     10,
     {15, 0, 15, 15, 0, 0, 0, 0, 0, 15},
     {15, 1, 15, 15, 1, 1, 1, 1, 1, 15}},
    {"2-bit grey, 2 clear", Format(T::kGrey, 2, {{2, 0, 0}}), {0x1B}, 4, {0, 0, 0, 15}, {1, 12, 0, 15}},
    {"4-bit grey, bits repeated", Format(T::kGrey, 4), {0x5F, 0x80}, 3, {0, 15, 7}, {12, 15, 13}},
    {"8-bit grey, 128 clear", Format(T::kGrey, 8, {{128, 0, 0}}), {128, 127, 215}, 3, {0, 7, 7}, {0, 3, 14}},
    {"8-bit grey and alpha, clear below half",
     Format(T::kGreyAlpha, 8),
     {200, 127, 200, 128},
     2,
     {0, 7},
     {0, 14}},
    {"8-bit RGB, D70000 clear",
     Format(T::kRgb, 8, {{0xD7, 0, 0}}),
     {0xD7, 0, 0, 0xD7, 0, 1, 0, 0, 108},
     3,
     {0, 2, 1},
     {0, 6, 1}},
    {"8-bit RGBA", Format(T::kRgba, 8), {255, 255, 0, 255, 255, 255, 0, 127}, 2, {14, 0}, {10, 0}},
    {"4-bit palette, entry 1 clear", PaletteFormat(4), {0x12, 0x00}, 4, {0, 13, 0, 0}, {0, 7, 1, 1}},
    {"4-bit palette, an index past it", PaletteFormat(4), {0x01, 0x23}, 4, {}, {}},
    {"8-bit palette, an index past it", PaletteFormat(8), {2, 5, 0}, 3, {}, {}},
    {"16-bit grey, 1234h clear",
     Format(T::kGrey, 16, {{0x1234, 0, 0}}),
     {0x12, 0x34, 0xFF, 0xFF, 0x6C, 0x6C},
     3,
     {0, 15, 7},
     {0, 15, 6}},
    // 27628 is 257 x 107 + 129: rounded, 108, nearer D7h than 0; its
    // high byte alone would be 107.
    {"16-bit RGB, rounded to 8 bits",
     Format(T::kRgb, 16),
     {0, 0, 0, 0, 0x6B, 0xEC, 0, 0, 0, 0, 0x6B, 0xEB},
     2,
     {1, 0},
     {1, 1}},
    {"16-bit grey and alpha",
     Format(T::kGreyAlpha, 16),
     {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00},
     2,
     {0, 15},
     {0, 15}},
    {"16-bit RGBA",
     Format(T::kRgba, 16),
     {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x7F, 0xFF},
     2,
     {10, 0},
     {8, 0}},
};

TEST(ColourRowsTest, GivesEachPixelItsColourInEveryFormat) {
  for (const RowCase& each : kCases) {
    for (const ColourMachine machine : {kZx, kMsx}) {
      const std::vector<uint8_t>& expected = machine == kZx ? each.zx : each.msx;
      const ColourRows rows(each.format, machine);
      // EEh is in no expected row, so a pixel that Convert leaves unwritten shows up as a
      // mismatch.
      std::vector<uint8_t> colours(each.pixels, 0xEE);
      const PixelRow row{each.samples, each.pixels, 0, 0, 1};
      const bool converted = rows.Convert(row, colours);
      // An empty list stands for a row that Convert must refuse; its colours are then not
      // compared.
      EXPECT_EQ(converted, !expected.empty()) << each.what;
      if (converted) {
        EXPECT_EQ(colours, expected) << each.what << (machine == kZx ? " (Spectrum)" : " (MSX)");
      }
    }
  }
}

}  // namespace
}  // namespace quillo
