/*
 * Joins the program arguments into one string, cuts, trims and upper-cases such a string, and
 * splits it at its first space.
 */
#include "common/command_line.h"

#include "common/text.h"

namespace quillo {

std::string JoinArguments(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined.push_back(' ');
    joined += argv[i];
  }
  return joined;
}

CommandLine CommandLineText(std::string_view raw) {
  // The explicit length 2 keeps the NUL in the search set; as a plain literal the set would end
  // before it.
  size_t end = raw.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) raw = raw.substr(0, end);
  size_t start = raw.find_first_not_of(' ');
  raw = start == std::string_view::npos ? std::string_view() : raw.substr(start);
  return CommandLine{UpperCase(raw), std::string(raw)};
}

SplitNames SplitCommandLine(std::string_view text) {
  size_t space = text.find(' ');
  if (space == std::string_view::npos) return SplitNames{"", std::string(text)};
  return SplitNames{std::string(text.substr(0, space + 1)), std::string(text.substr(space + 1))};
}

}  // namespace quillo
