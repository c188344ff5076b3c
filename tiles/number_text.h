// Numbers as the tools write them, and the line end of every line they
// write: the small rules under all of their text (tile_text.h) and their
// screens.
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

}  // namespace quillo
