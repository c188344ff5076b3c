#pragma once

#include <functional>
#include <string_view>

#include "common/console.h"

namespace quillo {

// Runs a tool's body on the system console. Every way out passes here: a
// Failure gets its report and status 1, an end (abort, keys run out) its own
// status, and the console device restores the terminal as it goes.
// `module` is the eight-character name shown in the error report.
int RunTool(std::string_view module, const std::function<void(Console&)>& body);

// The same on a given console, for tests.
int RunOnConsole(Console& console, std::string_view module, const std::function<void(Console&)>& body);

}  // namespace quillo
