/*
 * Turns picture rows into one bit a pixel, the first pixel in the highest bit, set where the pixel
 * is ink. The constructor applies the rule to the small sample values and stores the results by
 * value and by packed byte, along with weighted channel levels for colour pixels. Convert clears
 * the output and then picks a loop by depth and colour type. The loops that compare brightness
 * themselves share one scale, 16-bit levels times weights that add up to 1000, so white is
 * 65,535,000.
 */
#include "pictures/ink.h"

#include <algorithm>

namespace quillo {
namespace {

// Bit 1, so that bit 0 stays free for the ink and both can be read from one looked-up value.
constexpr uint8_t kBadIndex = 2;      // in value_ink_
constexpr uint16_t kBadByte = 0x100;  // in byte_ink_
constexpr uint16_t kOpaque = 0xFFFF;

// Stretches the range so that the top value becomes FFFFh: 4-bit 5 is 5 * 65535 / 15 = 5555h.
uint16_t Widened(uint32_t value, uint32_t depth) {
  return static_cast<uint16_t>(value * 65535U / ((1U << depth) - 1));
}

// A 16-bit sample, big-endian as the file stores it.
uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// The ink of a value of 8 bits or fewer: a grey level or a palette index.
uint8_t ValueInk(const PixelFormat& format, const InkRule& rule, uint32_t value) {
  if (format.colour == ColourType::kPalette) {
    if (value >= format.palette.size()) return kBadIndex;
    const PaletteEntry& entry = format.palette[value];
    // Multiplying by 257 repeats the byte, which takes 8 bits to 16 exactly: 80h becomes 8080h and
    // FFh becomes FFFFh.
    return IsInk(static_cast<uint16_t>(entry.red * 257), static_cast<uint16_t>(entry.green * 257),
                 static_cast<uint16_t>(entry.blue * 257), static_cast<uint16_t>(entry.alpha * 257), rule);
  }
  const uint16_t level = Widened(value, format.depth);
  // Only in plain grey is the key's first number a grey level. In RGB it is the red sample, so it
  // must not clear anything here.
  const bool clear =
      format.colour == ColourType::kGrey && format.transparent && (*format.transparent)[0] == value;
  return IsInk(level, level, level, clear ? 0 : kOpaque, rule);
}

}  // namespace

InkRows::InkRows(const PixelFormat& format, const InkRule& rule) : format_(format), rule_(rule) {
  // Held to 8 so that the values fit tables of 256 and per_byte does not fall to 0 for a 16-bit
  // format.
  const uint32_t depth = std::min<uint32_t>(format.depth, 8);
  const uint32_t values = 1U << depth;
  for (uint32_t value = 0; value < 256; ++value)
    value_ink_[value] = value < values ? ValueInk(format, rule, value) : kBadIndex;
  const uint32_t per_byte = 8 / depth;
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint16_t bits = 0;
    for (uint32_t pixel = 0; pixel < per_byte; ++pixel) {
      // Takes the byte's pixels from the high end: at depth 2, 1Bh holds the values 0, 1, 2 and 3,
      // and their ink bits keep that order.
      const uint8_t ink = value_ink_[(byte >> (8 - depth * (pixel + 1))) & (values - 1)];
      bits = static_cast<uint16_t>(bits << 1 | (ink & 1));
      if (ink == kBadIndex) bits |= kBadByte;
    }
    byte_ink_[byte] = bits;
  }
  constexpr std::array<uint32_t, 3> kWeights{299, 587, 114};
  // The 257 puts 8-bit samples on the 16-bit scale. The three entries for white add up to 1000 *
  // 65535, well within 32 bits.
  for (size_t channel = 0; channel < 3; ++channel)
    for (uint32_t value = 0; value < 256; ++value) weight_[channel][value] = kWeights[channel] * value * 257;
}

bool InkRows::Convert(const PixelRow& row, std::span<uint8_t> ink) const {
  // The loops that go pixel by pixel only set bits, so without this the ink of an earlier row in
  // the same buffer would show through.
  std::fill(ink.begin(), ink.end(), uint8_t{0});
  const bool one_sample = format_.colour == ColourType::kGrey || format_.colour == ColourType::kPalette;
  // Tested first because 16-bit grey also has one sample, and FromPacked reads at most 8 bits a
  // pixel.
  if (format_.depth == 16) {
    FromWords(row, ink);
  } else if (one_sample) {
    return FromPacked(row, ink);
  } else {
    FromBytes(row, ink);
  }
  return true;
}

// Grey or palette indices of 8 bits or fewer, eight pixels (one ink byte,
// `depth` bytes of samples) at a time.
bool InkRows::FromPacked(const PixelRow& row, std::span<uint8_t> ink) const {
  const uint32_t depth = format_.depth;
  const uint8_t* samples = row.samples.data();
  const size_t groups = row.pixels / 8;
  uint32_t bad = 0;
  if (depth == 1 && format_.colour == ColourType::kGrey) {
    // Ink where the bit is 0, or where it is 1, or both or neither: the row
    // itself bit for bit, its complement, all or nothing.
    const uint8_t zeros = value_ink_[0] != 0 ? 0xFF : 0x00;
    const uint8_t ones = value_ink_[1] != 0 ? 0xFF : 0x00;
    // With ink on 0 only, zeros is FFh and ones is 0, so a sample byte of A0h gives 5Fh.
    for (size_t at = 0; at < groups; ++at)
      ink[at] = static_cast<uint8_t>((samples[at] & ones) | (~samples[at] & zeros));
  } else if (depth == 8) {
    for (size_t group = 0; group < groups; ++group) {
      uint32_t bits = 0;
      for (size_t pixel = 0; pixel < 8; ++pixel) {
        // The low bit is the ink. Shifting it in from the right leaves the first of the eight
        // pixels in the highest bit.
        const uint8_t each = value_ink_[samples[group * 8 + pixel]];
        bits = bits << 1 | (each & 1U);
        bad |= each & kBadIndex;
      }
      ink[group] = static_cast<uint8_t>(bits);
    }
  } else {
    // At depth 4 per_byte is 2, so a group's four sample bytes bring 2 bits each and fill one ink
    // byte.
    const uint32_t per_byte = 8 / depth;
    for (size_t group = 0; group < groups; ++group) {
      uint32_t bits = 0;
      for (size_t byte = 0; byte < depth; ++byte) {
        const uint16_t each = byte_ink_[samples[group * depth + byte]];
        bits = bits << per_byte | (each & 0xFFU);
        bad |= each & kBadByte;
      }
      ink[group] = static_cast<uint8_t>(bits);
    }
  }
  // The pixels after the last whole eight (in a pass's row), one by one.
  for (uint32_t x = static_cast<uint32_t>(groups * 8); x < row.pixels; ++x) {
    // At depth 4, pixel 9 starts at bit 36: byte 4 with no shift, and its ink is bit 40h of
    // ink[1].
    const uint32_t bit = x * depth;
    const uint32_t value = (samples[bit / 8] >> (8 - depth - bit % 8)) & ((1U << depth) - 1);
    const uint8_t each = value_ink_[value];
    if ((each & 1U) != 0) ink[x / 8] |= static_cast<uint8_t>(0x80U >> (x % 8));
    bad |= each & kBadIndex;
  }
  return bad == 0;
}

// 8-bit grey with alpha, RGB and RGBA.
void InkRows::FromBytes(const PixelRow& row, std::span<uint8_t> ink) const {
  const uint8_t* pixel = row.samples.data();
  const uint32_t channels = ChannelsOf(format_.colour);
  // The threshold counts hundredths of 65536 on the weighted scale: 50 gives 32,768,000, the sum
  // for a grey of 32768.
  const uint32_t cut = 655360 * rule_.threshold;
  const auto& key = format_.transparent;
  for (uint32_t x = 0; x < row.pixels; ++x, pixel += channels) {
    bool is_ink = false;
    if (format_.colour == ColourType::kGreyAlpha) {
      // value_ink_ was worked out for an opaque pixel with the threshold and inversion applied, so
      // only alpha is left to test.
      is_ink = pixel[1] >= 128 && value_ink_[pixel[0]] != 0;
    } else {
      const uint32_t weighted = weight_[0][pixel[0]] + weight_[1][pixel[1]] + weight_[2][pixel[2]];
      const bool opaque =
          format_.colour == ColourType::kRgba
              ? pixel[3] >= 128
              : !(key && (*key)[0] == pixel[0] && (*key)[1] == pixel[1] && (*key)[2] == pixel[2]);
      // Inversion swaps dark and light but leaves clear pixels alone: they are no ink either way.
      is_ink = opaque && ((weighted < cut) != rule_.invert);
    }
    if (is_ink) ink[x / 8] |= static_cast<uint8_t>(0x80U >> (x % 8));
  }
}

// Every colour type at 16 bits, a loop for each.
void InkRows::FromWords(const PixelRow& row, std::span<uint8_t> ink) const {
  const uint8_t* pixel = row.samples.data();
  const uint32_t cut = 655360 * rule_.threshold;
  const bool invert = rule_.invert;
  const auto& key = format_.transparent;
  // `weighted` is at most 1000 * 65535, which 32 bits hold. A pixel exactly at the cut counts as
  // light, so it is ink only when inverted.
  const auto put = [&](uint32_t x, bool opaque, uint32_t weighted) {
    if (opaque && ((weighted < cut) != invert)) ink[x / 8] |= static_cast<uint8_t>(0x80U >> (x % 8));
  };
  switch (format_.colour) {
    case ColourType::kGrey:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 2) {
        const uint16_t level = Word(pixel);
        // Grey has three equal channels, so the weights come to 1000 at once and the sum equals
        // that of an RGB pixel of the same level.
        put(x, !(key && (*key)[0] == level), 1000U * level);
      }
      return;
    case ColourType::kGreyAlpha:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 4)
        put(x, Word(pixel + 2) >= 0x8000, 1000U * Word(pixel));
      return;
    case ColourType::kRgb:
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 6) {
        const uint16_t red = Word(pixel);
        const uint16_t green = Word(pixel + 2);
        const uint16_t blue = Word(pixel + 4);
        const bool clear = key && (*key)[0] == red && (*key)[1] == green && (*key)[2] == blue;
        // The samples keep their full 16 bits, so two pixels that agree in their high bytes can
        // still fall on either side of the cut.
        put(x, !clear, 299U * red + 587U * green + 114U * blue);
      }
      return;
    case ColourType::kRgba:
      // Alpha is the fourth sample, 6 bytes in, and 8000h is the lowest that counts as opaque.
      for (uint32_t x = 0; x < row.pixels; ++x, pixel += 8)
        put(x, Word(pixel + 6) >= 0x8000,
            299U * Word(pixel) + 587U * Word(pixel + 2) + 114U * Word(pixel + 4));
      return;
    case ColourType::kPalette: return;  // never 16 bits
  }
}

}  // namespace quillo
