#include "common/text.h"

#include <charconv>

namespace quillo {

char* PutNumberText(char* out, int64_t value) {
  // The digits of the magnitude as unsigned, so that the most negative value works.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  *out++ = value < 0 ? '-' : ' ';
  return std::to_chars(out, out + kNumberTextMax - 1, magnitude).ptr;
}

std::string NumberText(int64_t value) {
  char text[kNumberTextMax];
  return std::string(text, PutNumberText(text, value));
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace quillo
