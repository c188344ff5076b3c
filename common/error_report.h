// How a failure is told: the report on the console, the one line for
// standard error, and names shown so that a terminal cannot be driven by
// them.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"
#include "platform/failure.h"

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

// `text` as a terminal may show it: every control character (C0, DEL, C1)
// and every byte that is no part of a UTF-8 character written as \xHH, its
// bytes in upper-case hex, and a backslash that would read as the start of
// such an escape written \x5C; the rest as it is. Unambiguous: each \xHH is
// one byte, every other character itself. "\e[2J.z80" is shown
// "\x1B[2J.z80"; a Windows path keeps its backslashes.
std::string Printable(std::string_view text);

// Writes `line`, Printable, and a line end on standard error: every line the
// tools write there, whatever name it holds.
void WriteErrorLine(std::string_view line);

}  // namespace quillo
