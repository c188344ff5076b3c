/*
 * Answers a command line of exactly one argument when it matches an information option, and
 * otherwise returns an empty optional so that the caller goes on with its own run.
 */
#include "common/usage.h"

#include <cstring>

#ifndef QUILLO_VERSION
#error "QUILLO_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace quillo {

std::optional<std::string> InfoText(int argc, const char* const* argv, const ToolInfo& tool) {
  if (argc != 2) return std::nullopt;
  if (std::strcmp(argv[1], "--help") == 0) return std::string(tool.usage);
  if (std::strcmp(argv[1], "--version") == 0) {
    return std::string(tool.name) + " (Quillo tile tools) " QUILLO_VERSION "\n";
  }
  return std::nullopt;
}

std::optional<int> AnswerInfoRequest(int argc, const char* const* argv, const ToolInfo& tool,
                                     std::FILE* out) {
  std::optional<std::string> text = InfoText(argc, argv, tool);
  if (!text) return std::nullopt;
  // fwrite may only fill the stream's buffer, so a full count is not enough: the fflush below
  // brings out a late error.
  const bool written = std::fwrite(text->data(), 1, text->size(), out) == text->size();
  // A full disk or a closed pipe is not "done".
  return written && std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace quillo
