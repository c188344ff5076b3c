/*
 * Encodes a code point in one to four bytes, and decodes by shifting six bits in for each
 * continuation byte. Start sets how many bytes are due, Add counts them down, and IsValidUtf8
 * drives the two over a whole text.
 */
#include "platform/utf8.h"

namespace quillo {

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

bool Utf8Character::Start(uint8_t lead) {
  // The high bits tell the length: 0xC3 >> 5 is 6, so one byte follows; 0x80 matches none and
  // gives -1.
  missing_ = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
  if (missing_ < 0) {
    missing_ = 0;
    return false;
  }
  // The mask keeps the lead's payload: with two bytes missing it is 0x0F, and 0xE2 leaves 2.
  code_point_ = missing_ == 0 ? lead : lead & (0x3F >> missing_);
  return true;
}

bool Utf8Character::Add(uint8_t byte) {
  if (missing_ == 0 || (byte & 0xC0) != 0x80) return false;
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  --missing_;
  return true;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Utf8Character character;
    if (!character.Start(static_cast<uint8_t>(text[i++]))) return false;
    while (character.Missing() > 0) {
      if (i == text.size() || !character.Add(static_cast<uint8_t>(text[i++]))) return false;
    }
  }
  return true;
}

}  // namespace quillo
