#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/ink.h"

namespace quillo {
namespace {

PixelFormat FormatOf(ColourType colour, uint8_t depth) {
  PixelFormat format;
  format.colour = colour;
  format.depth = depth;
  return format;
}

// What is said of a picture of these stored samples, one row of `pixels`,
// that gave no ink under `rule`.
std::string NoteOf(const PixelFormat& format, const std::vector<uint8_t>& samples, uint32_t pixels,
                   const InkRule& rule) {
  InkSurvey survey;
  survey.Add(format, PixelRow{samples, pixels});
  return NoInkNote(survey, rule);
}

TEST(InkSurveyTest, SaysWhyNoPixelIsInkOnlyWhereItIsSo) {
  const PixelFormat grey_alpha = FormatOf(ColourType::kGreyAlpha, 8);
  PixelFormat keyed = FormatOf(ColourType::kGrey, 8);
  keyed.transparent = {{255, 0, 0}};
  PixelFormat palette = FormatOf(ColourType::kPalette, 8);
  palette.palette = {{255, 255, 255, 255}, {0, 0, 0, 0}};
  const InkRule plain;
  const InkRule inverted{.threshold = 50, .invert = true};
  const struct {
    PixelFormat format;
    std::vector<uint8_t> samples;  // (grey, alpha) pairs for grey_alpha
    InkRule rule;
    std::string note;
  } cases[] = {
      // White ink on a clear ground, as paint programs export it; and the
      // key colour of tRNS or a palette entry's alpha as the clear ground.
      {grey_alpha, {255, 255, 0, 0}, plain, "light ink on a transparent ground? try --invert"},
      {keyed, {200, 255}, plain, "light ink on a transparent ground? try --invert"},
      {palette, {0, 1}, plain, "light ink on a transparent ground? try --invert"},
      {grey_alpha, {0, 255, 255, 0}, inverted, "dark ink on a transparent ground? try without --invert"},
      // Nothing to read whatever the rule.
      {grey_alpha, {0, 0, 255, 100}, plain, "every pixel is transparent"},
      {grey_alpha,
       {0, 255, 255, 0},
       {.threshold = 0, .invert = false},
       "--threshold 0 takes no pixel as ink"},
      {grey_alpha,
       {255, 255, 255, 0},
       {.threshold = 100, .invert = true},
       "--invert --threshold 100 takes no pixel as ink"},
      {grey_alpha, {255, 255, 255, 255}, plain, "every pixel is the same shade"},
      // Opaque art that the threshold leaves on the ground's side.
      {grey_alpha,
       {153, 255, 255, 255},
       plain,
       "no pixel is darker than --threshold 50 (the darkest is 60%): try a higher --threshold"},
      {grey_alpha,
       {51, 255, 102, 255},
       inverted,
       "with --invert, no pixel is as light as --threshold 50 (the lightest is 40%): try a lower "
       "--threshold"},
      // Two shades that no whole percent tells apart.
      {FormatOf(ColourType::kGrey, 16),
       {0x9C, 0x40, 0x9C, 0x41},
       plain,
       "every pixel is nearly the same shade"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(NoteOf(c.format, c.samples, 2, c.rule), "no ink in any tile: " + c.note);
  }
}

}  // namespace
}  // namespace quillo
