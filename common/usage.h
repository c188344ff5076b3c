// --help and --version: asked for as the one argument, answered on standard
// output before anything else happens (no console, no file). Every other
// command line is the tool's own, also a name that starts with "-". Each
// tool's text is beside the tool (compressor/compress_help.cc, ...).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace quillo {

struct ToolInfo {
  std::string_view name;       // as the tool calls itself, and in a build tree
  std::string_view installed;  // the command and man page it is installed as
  std::string_view usage;      // what it does, its command line, keys, exit statuses, the manual
};

// The text asked for, or none when the command line is not one of the two.
std::optional<std::string> InfoText(int argc, const char* const* argv, const ToolInfo& tool);

// Writes that text to `out`; the exit status then (0, or 1 when it could not
// be written), or none when nothing was asked for.
std::optional<int> AnswerInfoRequest(int argc, const char* const* argv, const ToolInfo& tool,
                                     std::FILE* out = stdout);

}  // namespace quillo
