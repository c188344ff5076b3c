// UTF-8, as terminals send keys and as POSIX file systems spell names: the
// encoding of a code point, and the decoding of one character a byte at a
// time (a terminal's key may arrive in pieces).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillo {

// UTF-8 bytes of a code point.
std::string Utf8(char32_t code_point);

// One character, from its lead byte on.
class Utf8Character {
 public:
  // False for a byte no character starts with (a continuation byte, or
  // 0xF8 and up). An ASCII byte is a whole character.
  bool Start(uint8_t lead);
  // The continuation bytes still wanted.
  int Missing() const { return missing_; }
  // Takes the next byte; false, taking nothing, when it is no continuation.
  bool Add(uint8_t byte);
  // The code point once nothing is missing.
  char32_t CodePoint() const { return code_point_; }

 private:
  char32_t code_point_ = 0;
  int missing_ = 0;
};

// Every character starts with a lead byte and has all its continuation
// bytes (overlong forms are not looked for).
bool IsValidUtf8(std::string_view text);

}  // namespace quillo
