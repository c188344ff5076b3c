// Code page 437, the character set of the console the tools were made for:
// codes 128 to 255 are shown and typed as these Unicode characters.
#pragma once

#include <cstdint>

namespace quillo {

// The Unicode code point that code `code` (0-255) shows on the console.
char32_t Cp437ToUnicode(uint8_t code);
// The code for a code point, or -1 when code page 437 has no such character.
int UnicodeToCp437(char32_t code_point);

}  // namespace quillo
