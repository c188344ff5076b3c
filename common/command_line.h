// The command-line text both tools take their file names from.
#pragma once

#include <string>
#include <string_view>

namespace quillo {

// The text after the program name, in two spellings of equal length: `text`
// is what the tools work with (leading spaces gone, a-z upper-cased, cut at
// the first CR or NUL); `typed` is the same characters as the user typed
// them, used when a file has to be created under a default name.
struct CommandLine {
  std::string text;
  std::string typed;
};

// The arguments after the program name joined by single spaces.
std::string JoinArguments(int argc, const char* const* argv);

CommandLine CommandLineText(std::string_view raw);

// `first` runs up to and including the first space (empty when there is no
// space); `second` is everything after it, or the whole text without a space.
struct SplitNames {
  std::string first;
  std::string second;
};

SplitNames SplitCommandLine(std::string_view text);

}  // namespace quillo
