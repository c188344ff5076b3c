#pragma once

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/failure.h"

namespace quillo {

// The report of a failure, on the console (standard output):
//   <line end>
//   <message> in module <MODULE8> at address OOOO:DDDD<line end>
// and, at an interactive terminal, "Hit any key to return to system".
void ReportError(Console& console, const RunFailure& failure, std::string_view module);

// The failure in one line for scripts and logs, in the usual form
// "tool: NAME: message", or "tool: message" when it concerns no file.
std::string ErrorLine(std::string_view tool, const RunFailure& failure);

// "tool: keys ran out at QUESTION" ("compress: keys ran out at the output
// file name"), or without " at" when no question was asked.
std::string KeysRanOutLine(std::string_view tool, std::string_view question);

// Writes `line` and a line end on standard error.
void WriteErrorLine(std::string_view line);

}  // namespace quillo
