/*
 * Converts rows of PNG samples to a machine's colour numbers, by table where it can. The
 * constructor works out the colour of each grey level and of each value a small sample can hold,
 * and Convert then picks a loop by depth and colour type. Grey and palette samples of 8 bits or
 * fewer need one lookup a pixel, while pixels of red, green and blue go to nearest_. After
 * construction the tables are only read, so one object serves row after row.
 */
#include "pictures/colour_rows.h"

#include <algorithm>

namespace quillo {
namespace {

// The loops compare looked-up colours with this, so it must stay outside the machines' colour
// numbers.
constexpr uint8_t kBadIndex = 0xFF;  // in value_colour_

// A 16-bit sample, big-endian as the file stores it.
uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Adding half of 257 rounds to the nearest level, and the top value still fits: (65535 + 128) /
// 257 is 255.
uint8_t Narrowed(uint16_t sample) { return static_cast<uint8_t>((uint32_t{sample} + 128) / 257); }

// A value of `depth` bits (1 to 8) widened to 8 as its bits repeat.
uint8_t Widened(uint32_t value, uint32_t depth) {
  // The division is exact at depths 1, 2, 4 and 8, since 1, 3, 15 and 255 divide 255: 2-bit 2
  // becomes 2 * 255 / 3 = 170.
  return static_cast<uint8_t>(value * 255 / ((1U << depth) - 1));
}

}  // namespace

ColourRows::ColourRows(const PixelFormat& format, ColourMachine machine)
    : format_(format), nearest_(NearestColoursOf(machine)) {
  // Filled first because the grey values below take their colours from this table.
  for (uint32_t level = 0; level < 256; ++level) {
    const auto grey = static_cast<uint8_t>(level);
    grey_colour_[level] = nearest_.Of(grey, grey, grey);
  }
  // A 16-bit format is held to 8 here to keep the shift and the widening in range; FromWords does
  // not read value_colour_.
  const uint32_t depth = std::min<uint32_t>(format.depth, 8);
  for (uint32_t value = 0; value < 256; ++value) {
    if (format.colour == ColourType::kPalette) {
      // The loop covers all 256 values, so with a palette of 3 entries an index from 3 to 255
      // finds kBadIndex and not a colour.
      if (value >= format.palette.size()) {
        value_colour_[value] = kBadIndex;
        continue;
      }
      const PaletteEntry& entry = format.palette[value];
      value_colour_[value] =
          entry.alpha < 128 ? kClearColour : nearest_.Of(entry.red, entry.green, entry.blue);
    } else if (value < (1U << depth)) {
      // The key is compared as stored, before widening: at 2 bits a key of 2 matches the value 2,
      // not 170.
      const bool clear = format.transparent && (*format.transparent)[0] == value;
      value_colour_[value] = clear ? kClearColour : grey_colour_[Widened(value, depth)];
    }
  }
}

bool ColourRows::Convert(const PixelRow& row, std::span<uint8_t> colours) const {
  const bool one_sample = format_.colour == ColourType::kGrey || format_.colour == ColourType::kPalette;
  // Depth is tested before the number of samples, since 16-bit grey also has one sample but takes
  // two bytes, which FromPacked does not read.
  if (format_.depth == 16) {
    FromWords(row, colours);
  } else if (one_sample) {
    return FromPacked(row, colours);
  } else {
    FromBytes(row, colours);
  }
  return true;
}

// Grey or palette indices of 8 bits or fewer.
bool ColourRows::FromPacked(const PixelRow& row, std::span<uint8_t> colours) const {
  const uint8_t* samples = row.samples.data();
  uint32_t bad = 0;
  if (format_.depth == 8) {
    for (uint32_t x = 0; x < row.pixels; ++x) {
      const uint8_t colour = value_colour_[samples[x]];
      colours[x] = colour;
      // A bad index is noted without leaving the loop, so the row is still converted to its end.
      bad |= static_cast<uint32_t>(colour == kBadIndex);
    }
  } else {
    const uint32_t depth = format_.depth;
    const uint32_t mask = (1U << depth) - 1;
    for (uint32_t x = 0; x < row.pixels; ++x) {
      // The first pixel sits in the highest bits. At depth 2, pixel 5 starts at bit 10: byte 1,
      // shifted right by 8 - 2 - 2 = 4.
      const uint32_t bit = x * depth;
      const uint8_t colour = value_colour_[(samples[bit / 8] >> (8 - depth - bit % 8)) & mask];
      colours[x] = colour;
      bad |= static_cast<uint32_t>(colour == kBadIndex);
    }
  }
  return bad == 0;
}

// 8-bit grey with alpha, RGB and RGBA.
void ColourRows::FromBytes(const PixelRow& row, std::span<uint8_t> colours) const {
  const uint8_t* pixel = row.samples.data();
  switch (format_.colour) {
    case ColourType::kGreyAlpha:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 2)
        colours[x] = pixel[1] < 128 ? kClearColour : grey_colour_[pixel[0]];
      return;
    case ColourType::kRgba:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 4)
        colours[x] = pixel[3] < 128 ? kClearColour : nearest_.Of(pixel[0], pixel[1], pixel[2]);
      return;
    case ColourType::kRgb: {
      const auto& key = format_.transparent;
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 3) {
        // The key's numbers are 16 bits wide, so one above 255 matches no 8-bit pixel.
        const bool clear = key && (*key)[0] == pixel[0] && (*key)[1] == pixel[1] && (*key)[2] == pixel[2];
        colours[x] = clear ? kClearColour : nearest_.Of(pixel[0], pixel[1], pixel[2]);
      }
      return;
    }
    case ColourType::kGrey:
    case ColourType::kPalette: return;  // one sample: FromPacked
  }
}

// Every colour type at 16 bits.
void ColourRows::FromWords(const PixelRow& row, std::span<uint8_t> colours) const {
  const uint8_t* pixel = row.samples.data();
  const auto& key = format_.transparent;
  switch (format_.colour) {
    case ColourType::kGrey:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 2) {
        const uint16_t level = Word(pixel);
        // The key must match in all 16 bits: with a key of 1234h, 1235h keeps its colour although
        // both narrow to 18.
        colours[x] = key && (*key)[0] == level ? kClearColour : grey_colour_[Narrowed(level)];
      }
      return;
    case ColourType::kGreyAlpha:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 4)
        colours[x] = Word(pixel + 2) < 0x8000 ? kClearColour : grey_colour_[Narrowed(Word(pixel))];
      return;
    case ColourType::kRgb:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 6) {
        const uint16_t red = Word(pixel);
        const uint16_t green = Word(pixel + 2);
        const uint16_t blue = Word(pixel + 4);
        const bool clear = key && (*key)[0] == red && (*key)[1] == green && (*key)[2] == blue;
        colours[x] = clear ? kClearColour : nearest_.Of(Narrowed(red), Narrowed(green), Narrowed(blue));
      }
      return;
    case ColourType::kRgba:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 8)
        colours[x] = Word(pixel + 6) < 0x8000 ? kClearColour
                                              : nearest_.Of(Narrowed(Word(pixel)), Narrowed(Word(pixel + 2)),
                                                            Narrowed(Word(pixel + 4)));
      return;
    case ColourType::kPalette: return;  // never 16 bits
  }
}

}  // namespace quillo
