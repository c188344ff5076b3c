#pragma once

#include <string_view>

#include "common/console.h"
#include "common/failure.h"

namespace quillo {

// The report of a failure, on the console (standard output):
//   <line end>
//   <message> in module <MODULE8> at address OOOO:DDDD<line end>
// and, at an interactive terminal, "Hit any key to return to system".
void ReportError(Console& console, const RunFailure& failure, std::string_view module);

}  // namespace quillo
