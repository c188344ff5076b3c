// The small text rules under all of the tools' text (tiles/tile_text.h) and
// their screens: the line end of every line they write, numbers as they
// write them, the 14-column print zones and upper-casing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillo {

// Every line the tools write ends with carriage return and line feed.
inline constexpr std::string_view kLineEnd = "\r\n";

// Output lines are divided into zones of this many columns.
inline constexpr int kPrintZoneWidth = 14;

// A number as text: one space before a number >= 0, "-" before a negative one,
// then its decimal digits without leading zeros.
std::string NumberText(int64_t value);

// The most characters a NumberText takes (the sign and 19 digits).
inline constexpr size_t kNumberTextMax = 20;

// Writes the NumberText of `value` at `out` (up to kNumberTextMax
// characters, no allocation); returns the end of what it wrote.
char* PutNumberText(char* out, int64_t value);

// Spaces that advance from `column` (characters of code 32 or above written
// since the last carriage return) to the start of the next print zone.
inline int PrintZoneSpaces(int64_t column) {
  return kPrintZoneWidth - static_cast<int>(column % kPrintZoneWidth);
}

// Changes only the letters a to z; every other byte stays as it is.
std::string UpperCase(std::string_view text);

}  // namespace quillo
