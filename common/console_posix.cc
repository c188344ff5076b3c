// The console on a POSIX terminal or pipe.
//
// Output: on a terminal the screen model is drawn with ECMA-48 sequences,
// moving only relative to where the program started (the terminal may be
// larger than 80x25, and it is never cleared); otherwise a plain transcript
// is written: the characters, CR LF per line end, byte 7 per bell.
//
// Keys: a terminal is put in raw mode without echo; its escape sequences for
// cursor and function keys become code 0 plus the PC scan code, its erase
// character becomes Backspace, UTF-8 becomes code page 437. From a pipe or
// file every byte is a key, a lone LF (or CR LF) counting as Enter.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "common/console.h"
#include "common/cp437.h"
#include "common/exit_status.h"
#include "common/failure.h"
#include "common/platform.h"

namespace quillo {
namespace {

constexpr int kEscapeWaitMs = 50;

// Kept where the signal handler can reach them.
termios g_saved_termios;
volatile sig_atomic_t g_termios_saved = 0;
volatile sig_atomic_t g_cursor_touched = 0;
volatile sig_atomic_t g_shape_touched = 0;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a closed terminal: nothing more to show
    data += put;
    size -= static_cast<size_t>(put);
  }
}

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
      case 1: case 7: return 71;  // home
      case 2: return 82;          // insert
      case 3: return 83;          // delete
      case 4: case 8: return 79;  // end
      case 5: return 73;          // page up
      case 6: return 81;          // page down
      case 11: return 59;
      case 12: return 60;
      case 13: return 61;
      case 14: return 62;
      case 15: return 63;  // F5
      case 17: return 64;
      case 18: return 65;
      case 19: return 66;
      case 20: return 67;
      case 21: return 68;  // F10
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

class PosixConsole final : public ConsoleDevice {
 public:
  // Nothing is done to the terminal before the run shows something or asks
  // for a key, so a tool that ends silently leaves it wholly untouched.
  PosixConsole() {
    render_ = isatty(STDOUT_FILENO) == 1;
    keys_from_terminal_ = isatty(STDIN_FILENO) == 1;
  }

  ~PosixConsole() override {
    Flush();
    RestoreTerminal();
  }

  void Draw(int row, int column, uint8_t code) override {
    if (!render_) {
      out_.push_back(static_cast<char>(code));
      return;
    }
    TakeScreen();
    MoveTo(row, column);
    out_ += code < 32 ? std::string(" ") : Utf8(Cp437ToUnicode(code));
    term_column_ = column == kScreenColumns ? 0 : column + 1;
  }

  void LineEnd() override {
    if (!render_) out_ += "\r\n";
  }

  void Scroll() override {
    if (!render_) return;
    TakeScreen();
    MoveRow(kWindowRows);
    out_ += "\r\n";
    term_column_ = 1;
  }

  void Bell() override { out_.push_back('\a'); }

  void Sync(int row, int column, bool visible, int start, int stop) override {
    if (render_ && (screen_taken_ || visible)) {
      TakeScreen();
      MoveTo(row, column);
      if (visible && (start != shown_start_ || stop != shown_stop_)) {
        // A DOS cell is 16 scan lines: a cursor in its lower half is an
        // underline, anything taller a block.
        out_ += start >= 8 ? "\x1b[3 q" : "\x1b[1 q";
        g_shape_touched = 1;
        shown_start_ = start;
        shown_stop_ = stop;
      }
      if (visible != shown_visible_) {
        out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
        shown_visible_ = visible;
      }
    }
    Flush();
  }

  std::string PollKey() override {
    TakeKeyboard();
    Fill(false);
    if (pending_.empty()) return "";
    return keys_from_terminal_ ? TerminalKey() : StreamKey();
  }

  void AwaitKey(int milliseconds) override {
    TakeKeyboard();
    if (!pending_.empty()) return;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    poll(&p, 1, milliseconds);
  }

  bool Interactive() const override { return render_ && keys_from_terminal_; }

 private:
  // The cursor is hidden from the first thing shown until the run shows it.
  void TakeScreen() {
    if (screen_taken_) return;
    screen_taken_ = true;
    g_cursor_touched = 1;
    out_ += "\x1b[?25l";
  }

  // Keys are read raw, without echo, from the first time one is asked for.
  void TakeKeyboard() {
    if (!keys_from_terminal_ || keyboard_taken_) return;
    keyboard_taken_ = true;
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
    termios raw = g_saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    erase_ = g_saved_termios.c_cc[VERASE];
    g_termios_saved = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  void Flush() {
    WriteAll(STDOUT_FILENO, out_.data(), out_.size());
    out_.clear();
  }

  void MoveRow(int row) {
    if (row > term_row_) {
      for (int i = term_row_; i < row; ++i) out_ += "\r\n";
      term_column_ = 1;
    } else if (row < term_row_) {
      out_ += "\x1b[" + std::to_string(term_row_ - row) + "A";
    }
    term_row_ = row;
  }

  void MoveTo(int row, int column) {
    MoveRow(row);
    if (column == term_column_) return;
    if (column == 1) {
      out_ += "\r";
    } else if (term_column_ == 0) {
      out_ += "\r\x1b[" + std::to_string(column - 1) + "C";
    } else if (column > term_column_) {
      out_ += "\x1b[" + std::to_string(column - term_column_) + "C";
    } else {
      out_ += "\x1b[" + std::to_string(term_column_ - column) + "D";
    }
    term_column_ = column;
  }

  // Takes what standard input has now; with `wait`, waits a short while for
  // more (the rest of an escape sequence or UTF-8 character).
  void Fill(bool wait) {
    if (!pending_.empty() && !wait) return;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, wait ? kEscapeWaitMs : 0) <= 0) return;
    char bytes[256];
    ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      // The keys have run out (end of a pipe or file, a terminal hung up):
      // the run cannot go on.
      if (pending_.empty()) throw RunEnd{kExitFailure};
      return;
    }
    pending_.insert(pending_.end(), bytes, bytes + got);
  }

  uint8_t Take() {
    uint8_t c = pending_.front();
    pending_.pop_front();
    return c;
  }

  std::string StreamKey() {
    for (;;) {
      uint8_t c = Take();
      bool after_cr = last_was_cr_;
      last_was_cr_ = c == '\r';
      if (c != '\n') return std::string(1, static_cast<char>(c));
      if (!after_cr) return "\r";
      // The LF of a CR LF pair: the CR was the Enter already.
      Fill(false);
      if (pending_.empty()) return "";
    }
  }

  // Waits briefly for the `count`-th pending byte; false when it does not come.
  bool Have(size_t count) {
    for (int tries = 0; pending_.size() < count && tries < 2; ++tries) Fill(true);
    return pending_.size() >= count;
  }

  std::string TerminalKey() {
    uint8_t c = Take();
    if (c == 27) {
      if (!Have(1) || (pending_.front() != '[' && pending_.front() != 'O')) return "\x1b";
      std::string seq(1, static_cast<char>(Take()));
      while (Have(1)) {
        uint8_t b = Take();
        seq.push_back(static_cast<char>(b));
        if (seq.size() >= 2 && b >= 0x40 && b <= 0x7E) break;
        if (seq.size() > 16) break;
      }
      return std::string("\0", 1) + static_cast<char>(ScanCodeForSequence(seq));
    }
    if (c == erase_ && erase_ != 0) return "\b";
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    // UTF-8: the character's code page 437 code, or a key without a code.
    size_t extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    if (extra == 0) return std::string("\0\0", 2);
    char32_t code_point = c & (0x3F >> extra);
    for (size_t i = 0; i < extra; ++i) {
      if (!Have(1) || (pending_.front() & 0xC0) != 0x80) return std::string("\0\0", 2);
      code_point = (code_point << 6) | (Take() & 0x3F);
    }
    int code = UnicodeToCp437(code_point);
    if (code < 128) return std::string("\0\0", 2);
    return std::string(1, static_cast<char>(code));
  }

  bool render_ = false;
  bool keys_from_terminal_ = false;
  bool screen_taken_ = false;
  bool keyboard_taken_ = false;
  bool last_was_cr_ = false;
  uint8_t erase_ = 127;
  std::string out_;
  std::deque<uint8_t> pending_;
  // Where the terminal's cursor stands, in screen-model coordinates; column
  // 0 when unknown (after a character in the last column).
  int term_row_ = 1;
  int term_column_ = 1;
  bool shown_visible_ = false;  // hidden by the constructor when rendering
  int shown_start_ = -1;
  int shown_stop_ = -1;
};

int ExitStatusForSignal(int signal_number) {
  switch (signal_number) {
    case SIGINT: return kExitInterrupted;
    case SIGTERM: return kExitTerminated;
    case SIGHUP: return kExitHangup;
  }
  return 128 + signal_number;
}

void OnSignal(int signal_number) {
  RemoveUnfinishedOutput();
  if (g_cursor_touched) WriteAll(STDOUT_FILENO, "\r\n", 2);
  RestoreTerminal();
  _exit(ExitStatusForSignal(signal_number));
}

// A crash still gives the terminal back and leaves no half-written file;
// then the signal takes its usual course (a core dump, say).
void OnCrash(int signal_number) {
  RemoveUnfinishedOutput();
  RestoreTerminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void RestoreTerminal() noexcept {
  if (g_termios_saved) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_termios_saved = 0;
  }
  // The shape is only reset when the run changed it (the user's own shape
  // cannot be asked for); the cursor is shown again.
  if (g_shape_touched) {
    static constexpr char kShape[] = "\x1b[0 q";
    WriteAll(STDOUT_FILENO, kShape, sizeof kShape - 1);
    g_shape_touched = 0;
  }
  if (g_cursor_touched) {
    static constexpr char kShow[] = "\x1b[?25h";
    WriteAll(STDOUT_FILENO, kShow, sizeof kShow - 1);
    g_cursor_touched = 0;
  }
}

void InstallSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  action.sa_handler = OnCrash;
  // SIGQUIT (Ctrl-\) is the user's way to ask for a core dump: the same.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) sigaction(s, &action, nullptr);
  // A reader that went away (a pipe closed early) shows as a failed write.
  signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<ConsoleDevice> OpenSystemConsole() { return std::make_unique<PosixConsole>(); }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace quillo
