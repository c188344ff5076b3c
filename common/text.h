// Small text rules shared by every tool: upper-casing and the 14-column
// print zones (numbers as text and the line end: tiles/number_text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tiles/number_text.h"

namespace quillo {

// Changes only the letters a to z; every other byte stays as it is.
std::string UpperCase(std::string_view text);

// Spaces that advance from `column` (characters of code 32 or above written
// since the last carriage return) to the start of the next print zone.
inline int PrintZoneSpaces(int64_t column) {
  return kPrintZoneWidth - static_cast<int>(column % kPrintZoneWidth);
}

}  // namespace quillo
