// The keys of a run on POSIX, for the console (console_device_posix.cc):
// standard input read in blocks, either as a terminal's keys or as a key
// stream.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>

#include "platform/key_stream.h"

namespace quillo::posix {

class Keyboard {
 public:
  Keyboard();

  // Standard input is a terminal.
  bool FromTerminal() const { return from_terminal_; }
  // Keys the run has not taken yet are waiting.
  bool HasPending() const { return !pending_.empty(); }

  // Called before every key is asked for. From the first time on, the
  // terminal is in raw mode without echo, unless `line_mode` (a plain
  // rendering) leaves it its own line editing.
  void Take(bool line_mode);
  // After a stop the terminal was the shell's: raw mode again.
  void Resume();

  // As ConsoleDevice::PollKey: a terminal's escape sequences for cursor and
  // function keys become code 0 plus the PC scan code, its erase character
  // Backspace, UTF-8 the code page 437 code; a stream's bytes are keys.
  std::string PollKey();
  void AwaitKey(int milliseconds);

 private:
  void Fill(bool wait);
  uint8_t TakeByte();
  bool Have(size_t count);
  std::string StreamKey();
  std::string TerminalKey();

  bool from_terminal_ = false;
  bool taken_ = false;
  bool raw_ = false;  // the terminal is in raw mode (not under a plain rendering)
  termios raw_modes_{};
  uint8_t erase_ = 127;
  KeyStream stream_;
  std::deque<uint8_t> pending_;
};

// Async-signal-safe: the keys' terminal back in the modes it was found in.
void RestoreKeyboardModes() noexcept;

}  // namespace quillo::posix
