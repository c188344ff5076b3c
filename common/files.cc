/*
 * Trims spaces around a file name and checks its characters; a refusal leaves through Fail, so a
 * returned name is never empty.
 */
#include "common/files.h"

#include "common/failure.h"

namespace quillo {

std::string CheckFileName(std::string_view name, uint16_t operation) {
  size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) Fail(Failure::kBadFileNameOrNumber, operation);
  size_t last = name.find_last_not_of(' ');
  std::string_view trimmed = name.substr(first, last - first + 1);
  constexpr std::string_view kForbidden = "*?\"+,:;<=>[]|";
  for (size_t i = 0; i < trimmed.size(); ++i) {
    // Unsigned, or bytes above 127 could turn negative and be refused as control characters.
    unsigned char c = static_cast<unsigned char>(trimmed[i]);
    // A colon passes only as the second character, after an ASCII letter.
    bool drive_colon = c == ':' && i == 1 &&
                       ((trimmed[0] >= 'A' && trimmed[0] <= 'Z') || (trimmed[0] >= 'a' && trimmed[0] <= 'z'));
    if (c < 32 || (kForbidden.find(static_cast<char>(c)) != std::string_view::npos && !drive_colon)) {
      Fail(Failure::kBadFileName, operation);
    }
  }
  return std::string(trimmed);
}

}  // namespace quillo
