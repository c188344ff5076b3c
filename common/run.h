// The one way out of a tool's run: its body on the console, every failure
// reported once and every end given its exit status.
#pragma once

#include <functional>
#include <string_view>

#include "common/console.h"
#include "platform/failure.h"

namespace quillo {

// Runs a tool's body on the system console. Every way out passes here: a
// Failure gets its report and status 1, an end (abort, keys run out) its own
// status, and the console device restores the terminal as it goes.
// `tool` is the command's name, `module` the eight-character name shown in
// the error report. When standard output is not a terminal, where a script
// or a log takes the report, the report is followed by its ErrorLine on
// standard error; keys that run out are always said there, with the
// question they ran out at (KeysRanOutLine).
int RunTool(std::string_view tool, std::string_view module, const std::function<void(Console&)>& body);

// The same on a given console, for tests. Once the console has ended (the
// report shown, the cursor on a fresh line below the screen),
// `after_report`, when given, is called with the failure, and
// `after_keys_ran_out` with the question the keys ran out at.
int RunOnConsole(Console& console, std::string_view module, const std::function<void(Console&)>& body,
                 const std::function<void(const RunFailure&)>& after_report = {},
                 const std::function<void(std::string_view question)>& after_keys_ran_out = {});

}  // namespace quillo
