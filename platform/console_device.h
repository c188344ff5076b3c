// The system's console: the device an 80x25 screen is shown on and the
// keys of a run come from (console_device_posix.cc, console_device_win32.cc).
// It shows what the screen model (common/console.h) draws on a real
// terminal, writes it as a transcript, or (in tests) does nothing, and
// delivers the keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillo {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kWindowRows = 24;  // rows that scroll

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // A character of the given code now stands at row, column (from 1).
  virtual void Draw(int row, int column, uint8_t code) = 0;
  // PutLine ended a line (the transcript writes CR LF; a screen ignores it).
  virtual void LineEnd() = 0;
  // The text window moved up by one row, with the cursor on its last row.
  virtual void Scroll() = 0;
  virtual void Bell() = 0;
  // Brings the visible cursor (place, visibility, shape) and everything
  // drawn so far onto the device; called before keys are awaited.
  virtual void Sync(int row, int column, bool visible, int start, int stop) = 0;
  // "" when no key is waiting; one character for a key with a code; code 0
  // and the scan code for a key without one. Throws RunEnd when the keys
  // come from a file or pipe that is exhausted.
  virtual std::string PollKey() = 0;
  // Returns when a key may be waiting, or after at most `milliseconds`.
  virtual void AwaitKey(int milliseconds) = 0;
  // Neither standard input nor standard output is redirected.
  virtual bool Interactive() const = 0;
  // Rows 1 to n of the screen model that the device wants whole, through
  // ShowRow, before the next Sync: a plain rendering prints the rows that
  // changed, a terminal whose picture was lost (the run was stopped and went
  // on) draws them all again. 0 for none. `last`: the run is over.
  virtual int RowsWanted(bool /*last*/) { return 0; }
  virtual void ShowRow(int /*row*/, std::string_view /*codes*/) {}
  // The run is over: all is shown, the cursor stands at the start of a fresh
  // line below the screen and the terminal is as it was found.
  virtual void End() {}
};

// The device for this process's standard input and output (one file per
// platform implements it).
std::unique_ptr<ConsoleDevice> OpenSystemConsole();

// Standard output is a terminal (the console on Windows), not a file or a
// pipe that a script reads.
bool StandardOutputIsTerminal();

// For the signal handlers (process.h), async-signal-safe. RestoreTerminal:
// the cursor to the start of a fresh line below what the run drew, the
// terminal's modes as found, the cursor shown with its shape.
// TerminalResumed (POSIX only): the run went on after a stop (SIGCONT); the
// console takes the terminal again at its next call.
void RestoreTerminal() noexcept;
void TerminalResumed() noexcept;

}  // namespace quillo
