// How a run ends, as the process exit status that scripts and builds see.
#pragma once

namespace quillo {

enum ExitStatus : int {
  kExitSuccess = 0,        // normal end, or an abort the user confirmed
  kExitFailure = 1,        // after the error report, or keys ran out mid-run
  kExitUsage = 2,          // quillo: a command line it does not take
  kExitHangup = 129,       // SIGHUP
  kExitInterrupted = 130,  // SIGINT (Ctrl-C)
  kExitClosedPipe = 141,   // SIGPIPE: quillo's output went to a pipe whose reader went away
  kExitTerminated = 143,   // SIGTERM
};

}  // namespace quillo
