// Keys on POSIX: a terminal's raw bytes turned into the keys of a PC
// keyboard, or a pipe's or file's bytes as a key stream.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/key_stream.h"
#include "platform/keyboard.h"
#include "platform/utf8.h"

namespace quillo {
namespace {

constexpr int kEscapeWaitMs = 50;

constexpr std::string_view kNoCode("\0\0", 2);  // a key without a code of its own

// Kept where the signal handlers can reach them.
termios g_saved_termios;
volatile sig_atomic_t g_termios_saved = 0;  // the keys' terminal is in raw mode

// Scan codes of the PC keyboard for the keys a terminal sends as sequences.
int ScanCodeForSequence(const std::string& seq) {
  // seq is what follows ESC: "[A", "OP", "[15~", ...
  if (seq.size() == 2 && (seq[0] == '[' || seq[0] == 'O')) {
    switch (seq[1]) {
      case 'A': return 72;  // up
      case 'B': return 80;  // down
      case 'C': return 77;  // right
      case 'D': return 75;  // left
      case 'H': return 71;  // home
      case 'F': return 79;  // end
      case 'P': return 59;  // F1
      case 'Q': return 60;  // F2
      case 'R': return 61;  // F3
      case 'S': return 62;  // F4
    }
  }
  if (seq.size() >= 3 && seq[0] == '[' && seq.back() == '~') {
    int n = std::atoi(seq.c_str() + 1);
    switch (n) {
      case 1:
      case 7: return 71;  // home
      case 2: return 82;  // insert
      case 3: return 83;  // delete
      case 4:
      case 8: return 79;  // end
      case 5: return 73;  // page up
      case 6: return 81;  // page down
      case 11: return 59;
      case 12: return 60;
      case 13: return 61;
      case 14: return 62;
      case 15: return 63;  // F5
      case 17: return 64;
      case 18: return 65;
      case 19: return 66;
      case 20: return 67;
      case 21: return 68;   // F10
      case 23: return 133;  // F11
      case 24: return 134;  // F12
    }
  }
  if (seq.size() >= 3 && seq[0] == '[') {
    // Modified cursor keys: ESC [ 1 ; 5 A and the like.
    return ScanCodeForSequence(std::string("[") + seq.back());
  }
  return 0;
}

}  // namespace

// Standard input read in blocks, either as a terminal's keys or as a key
// stream.
struct Keyboard::State {
  void Take(bool line_mode);
  void Resume();
  std::string PollKey();
  void AwaitKey(int milliseconds);
  void Fill(bool wait);
  uint8_t TakeByte();
  bool Have(size_t count);
  std::string StreamKey();
  std::string TerminalKey();

  bool from_terminal_ = isatty(STDIN_FILENO) == 1;
  bool taken_ = false;
  bool raw_ = false;  // the terminal is in raw mode (not under a plain rendering)
  termios raw_modes_{};
  uint8_t erase_ = 127;
  KeyStream stream_;
  std::deque<uint8_t> pending_;
};

Keyboard::Keyboard() : state_(std::make_unique<State>()) {}
Keyboard::~Keyboard() = default;
bool Keyboard::FromTerminal() const { return state_->from_terminal_; }
bool Keyboard::HasPending() const { return !state_->pending_.empty(); }
void Keyboard::Take(bool line_mode) { state_->Take(line_mode); }
void Keyboard::Resume() { state_->Resume(); }
std::string Keyboard::PollKey() { return state_->PollKey(); }
void Keyboard::AwaitKey(int milliseconds) { state_->AwaitKey(milliseconds); }

void Keyboard::State::Take(bool line_mode) {
  if (!from_terminal_ || taken_) return;
  taken_ = true;
  if (line_mode) return;
  if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
  raw_modes_ = g_saved_termios;
  raw_modes_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw_modes_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON);
  raw_modes_.c_cc[VMIN] = 0;
  raw_modes_.c_cc[VTIME] = 0;
  erase_ = g_saved_termios.c_cc[VERASE];
  raw_ = true;
  g_termios_saved = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes_);
}

void Keyboard::State::Resume() {
  if (!raw_) return;
  g_termios_saved = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes_);  // in the background this stops again, until fg
}

std::string Keyboard::State::PollKey() {
  Fill(false);
  if (pending_.empty()) return "";
  return from_terminal_ ? TerminalKey() : StreamKey();
}

void Keyboard::State::AwaitKey(int milliseconds) {
  if (!pending_.empty()) return;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  poll(&p, 1, milliseconds);
}

// Takes what standard input has now; with `wait`, waits a short while for
// more (the rest of an escape sequence or UTF-8 character).
void Keyboard::State::Fill(bool wait) {
  if (!pending_.empty() && !wait) return;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, wait ? kEscapeWaitMs : 0) <= 0) return;
  char bytes[256];
  ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got < 0 && errno == EINTR) return;
  if (got <= 0) {
    // The keys have run out (end of a pipe or file, a terminal hung up):
    // the run cannot go on.
    if (pending_.empty()) KeysRanOut();
    return;
  }
  pending_.insert(pending_.end(), bytes, bytes + got);
}

uint8_t Keyboard::State::TakeByte() {
  uint8_t c = pending_.front();
  pending_.pop_front();
  return c;
}

// Waits briefly for the `count`-th pending byte; false when it does not come.
bool Keyboard::State::Have(size_t count) {
  for (int tries = 0; pending_.size() < count && tries < 2; ++tries) Fill(true);
  return pending_.size() >= count;
}

std::string Keyboard::State::StreamKey() {
  for (;;) {
    if (std::optional<char> key = stream_.Key(TakeByte())) return std::string(1, *key);
    Fill(false);
    if (pending_.empty()) return "";
  }
}

std::string Keyboard::State::TerminalKey() {
  uint8_t c = TakeByte();
  if (c == 27) {
    if (!Have(1) || (pending_.front() != '[' && pending_.front() != 'O')) return "\x1b";
    std::string seq(1, static_cast<char>(TakeByte()));
    while (Have(1)) {
      uint8_t b = TakeByte();
      seq.push_back(static_cast<char>(b));
      if (seq.size() >= 2 && b >= 0x40 && b <= 0x7E) break;
      if (seq.size() > 16) break;
    }
    return std::string("\0", 1) + static_cast<char>(ScanCodeForSequence(seq));
  }
  // A line from a terminal left in its own mode ends in LF: the Enter.
  if (c == '\n' && !raw_) return "\r";
  if (c == erase_ && erase_ != 0) return "\b";
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  // UTF-8: the character's code page 437 code, or a key without a code.
  Utf8Character character;
  if (!character.Start(c)) return std::string(kNoCode);
  while (character.Missing() > 0) {
    if (!Have(1) || !character.Add(pending_.front())) return std::string(kNoCode);
    TakeByte();
  }
  int code = UnicodeToCp437(character.CodePoint());
  if (code < 128) return std::string(kNoCode);
  return std::string(1, static_cast<char>(code));
}

void RestoreKeyboardModes() noexcept {
  if (!g_termios_saved) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  g_termios_saved = 0;
}

}  // namespace quillo
