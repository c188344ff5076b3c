// The quillo command on files: the command line read, the input opened
// (a file, or standard input for "-"), the output written under a
// temporary name and moved into place when complete (standard output for
// "-" or no -o), the report on standard error.
#pragma once

#include <string>
#include <vector>

#include "common/usage.h"

namespace quillo {

// What --help and --version answer (quillo_help.cc).
extern const ToolInfo kQuilloInfo;

// The exit status: 0 done, 1 a failure (reported on standard error, nothing
// written or replaced), 2 a usage error; a signal ends the run with 128 + n.
int RunQuilloCommand(const std::vector<std::string>& args);

}  // namespace quillo
