// The keys of a run, one file per system (keyboard_posix.cc,
// keyboard_win32.cc), for the console device: a terminal's keys (the
// Windows console's) as the PC keyboard gives them, or the bytes of a pipe
// or a file as a key stream (key_stream.h).
#pragma once

#include <memory>
#include <string>

namespace quillo {

class Keyboard {
 public:
  Keyboard();
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Standard input is a terminal (on Windows the console).
  bool FromTerminal() const;
  // Keys the run has not taken yet are waiting.
  bool HasPending() const;

  // Called before every key is asked for. From the first time on, a POSIX
  // terminal is in raw mode without echo, unless `line_mode` (a plain
  // rendering) leaves it its own line editing. The Windows console gives
  // its keys one by one from the start.
  void Take(bool line_mode);
  // After a stop the terminal was the shell's: raw mode again (POSIX).
  void Resume();

  // As ConsoleDevice::PollKey: a key with a character gives its code page
  // 437 code (a POSIX terminal's UTF-8, its erase character Backspace), a
  // cursor or function key code 0 and the PC scan code (a terminal's escape
  // sequence); a stream's bytes are keys.
  std::string PollKey();
  void AwaitKey(int milliseconds);

 private:
  struct State;  // each system's own
  std::unique_ptr<State> state_;
};

// For the signal handlers (through RestoreTerminal), async-signal-safe:
// the keys' terminal back in the modes it was found in.
void RestoreKeyboardModes() noexcept;

}  // namespace quillo
