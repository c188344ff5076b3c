// What the platform file of each system provides besides consoles and files:
// the clean end of a run that a signal cuts short.
#pragma once

namespace quillo {

// On SIGINT, SIGTERM or SIGHUP: restore the terminal, remove the unfinished
// output and end with 130, 143 or 129.
void InstallSignalHandlers();

// Async-signal-safe pieces of that clean end.
void RestoreTerminal() noexcept;
void RemoveUnfinishedOutput() noexcept;

}  // namespace quillo
