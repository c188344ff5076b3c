// Printable text (common/error_report.h) read back, as a reader of the
// escape would: each \xHH one byte, every other character itself. For the
// tests that hold the escape to being unambiguous.
#pragma once

#include <string>
#include <string_view>

namespace quillo::testing {

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // the escape writes upper case only
}

inline std::string FromPrintable(std::string_view shown) {
  std::string text;
  for (size_t at = 0; at < shown.size(); ++at) {
    if (shown.substr(at, 2) == "\\x" && at + 3 < shown.size() && HexValue(shown[at + 2]) >= 0 &&
        HexValue(shown[at + 3]) >= 0) {
      text += static_cast<char>(HexValue(shown[at + 2]) * 16 + HexValue(shown[at + 3]));
      at += 3;
    } else {
      text += shown[at];
    }
  }
  return text;
}

}  // namespace quillo::testing
