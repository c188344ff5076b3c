// The console on a POSIX terminal or pipe.
//
// Screen: on a terminal (standard output, or the terminal the keys come
// from when standard output is redirected) the screen model is drawn with
// ECMA-48 sequences, moving only relative to where the program started (the
// terminal may be larger than 80x25, and it is never cleared). A terminal
// without cursor control (TERM unset or "dumb") or narrower than 80 columns
// gets a plain rendering instead: no control sequence at all, each row
// printed as a whole line once it has changed, and keys taken a line at a
// time as the terminal itself edits and echoes them.
//
// Transcript: when standard output is not a terminal, the characters, CR LF
// per line end, byte 7 per bell, whatever the screen does.
//
// Keys: read by the Keyboard (keyboard_posix.cc).
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/console_device.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/utf8.h"

namespace quillo {
namespace {

// Kept where the signal handlers can reach them.
volatile sig_atomic_t g_screen_fd = -1;  // where the screen is shown, once it is
volatile sig_atomic_t g_cursor_touched = 0;
volatile sig_atomic_t g_shape_touched = 0;
// From the terminal's cursor to the start of a fresh line below the screen:
// a CR, then this many line ends; -1 when the cursor is there already.
volatile sig_atomic_t g_lines_below = -1;
volatile sig_atomic_t g_resumed = 0;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a closed terminal: nothing more to show
    data += put;
    size -= static_cast<size_t>(put);
  }
}

void MoveBelowScreen() noexcept {
  const int fd = g_screen_fd;
  const int lines = g_lines_below;
  if (fd < 0 || lines < 0) return;
  g_lines_below = -1;
  WriteAll(fd, "\r", 1);
  for (int i = 0; i < lines; ++i) WriteAll(fd, "\r\n", 2);
}

bool TerminalWithoutCursorControl() {
  const char* term = std::getenv("TERM");
  return term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0;
}

// Columns of the terminal on `fd`; 0 when it does not say.
int TerminalColumns(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The terminal the keys come from, for the screen when standard output is
// redirected: the controlling terminal when it is that one, else by name.
int OpenKeysTerminal() {
  struct stat keys, tty;
  if (fstat(STDIN_FILENO, &keys) != 0) return -1;
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && fstat(fd, &tty) == 0 && tty.st_rdev == keys.st_rdev) return fd;
  if (fd >= 0) close(fd);
  const char* name = ttyname(STDIN_FILENO);
  return name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

std::string Glyph(uint8_t code) { return code < 32 ? std::string(" ") : Utf8(Cp437ToUnicode(code)); }

class PosixConsole final : public ConsoleDevice {
 public:
  // Nothing is done to the terminal before the run shows something or asks
  // for a key, so a tool that ends silently leaves it wholly untouched.
  PosixConsole() {
    stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
    transcript_ = !stdout_terminal_;
    if (stdout_terminal_ || keyboard_.FromTerminal()) {
      const int columns = TerminalColumns(stdout_terminal_ ? STDOUT_FILENO : STDIN_FILENO);
      narrow_ = columns > 0 && columns < kScreenColumns;
      screen_ = TerminalWithoutCursorControl() || narrow_ ? kPlain : kDrawn;
    }
  }

  ~PosixConsole() override { End(); }

  void Draw(int row, int column, uint8_t code) override {
    if (transcript_) transcript_out_.push_back(static_cast<char>(code));
    drawn_max_ = std::max(drawn_max_, row);
    if (screen_ == kDrawn) DrawOnScreen(row, column, code);
    if (screen_ == kPlain) changed_[row] = true;
  }

  void LineEnd() override {
    if (transcript_) transcript_out_ += "\r\n";
  }

  void Scroll() override {
    // What stood on each row now stands one higher.
    if (drawn_max_ <= kWindowRows) drawn_max_ = std::max(0, drawn_max_ - 1);
    if (screen_ == kDrawn) {
      TakeScreen();
      MoveRow(kWindowRows);
      screen_out_ += "\r\n";
      term_column_ = 1;
    }
    if (screen_ == kPlain) {
      std::move(changed_.begin() + 2, changed_.begin() + kWindowRows + 1, changed_.begin() + 1);
      changed_[kWindowRows] = false;
      printed_until_ = std::max(0, printed_until_ - 1);
    }
  }

  void Bell() override {
    if (transcript_) transcript_out_.push_back('\a');
    if (screen_ != kNone) {
      TakeScreen();
      screen_out_.push_back('\a');
    }
  }

  int RowsWanted(bool last) override {
    if (g_resumed) Resume();
    if (screen_ == kPlain) {
      // Keys typed ahead are taken first: their line is printed once, after.
      if (keyboard_.HasPending() && !last) return 0;
      for (int row = 1; row <= drawn_max_; ++row) {
        if (changed_[row] || row > printed_until_) return drawn_max_;
      }
      return 0;
    }
    return std::exchange(lost_rows_, 0);
  }

  void ShowRow(int row, std::string_view codes) override {
    if (screen_ == kDrawn) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        DrawOnScreen(row, column, static_cast<uint8_t>(codes[column - 1]));
      }
    }
    if (screen_ == kPlain && (changed_[row] || row > printed_until_)) {
      TakeScreen();
      codes = codes.substr(0, codes.find_last_not_of(' ') + 1);
      for (char c : codes) screen_out_ += Glyph(static_cast<uint8_t>(c));
      screen_out_ += "\r\n";
      changed_[row] = false;
      printed_until_ = std::max(printed_until_, row);
    }
  }

  void Sync(int row, int column, bool visible, int start, int stop) override {
    if (screen_ == kDrawn && (screen_taken_ || visible)) {
      TakeScreen();
      MoveTo(row, column);
      if (visible && (start != shown_start_ || stop != shown_stop_)) {
        // A DOS cell is 16 scan lines: a cursor in its lower half is an
        // underline, anything taller a block.
        screen_out_ += start >= 8 ? "\x1b[3 q" : "\x1b[1 q";
        g_shape_touched = 1;
        shown_start_ = start;
        shown_stop_ = stop;
      }
      if (visible != shown_visible_) {
        screen_out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
        shown_visible_ = visible;
      }
    }
    Flush();
  }

  std::string PollKey() override {
    keyboard_.Take(screen_ == kPlain);
    return keyboard_.PollKey();
  }

  void AwaitKey(int milliseconds) override {
    keyboard_.Take(screen_ == kPlain);
    keyboard_.AwaitKey(milliseconds);
  }

  bool Interactive() const override { return stdout_terminal_ && keyboard_.FromTerminal(); }

  void End() override {
    Flush();
    // A plain rendering ends each printed row, and the keys typed last
    // (their Enter) with a line end: the cursor is on a fresh line.
    if (screen_ == kPlain) g_lines_below = -1;
    RestoreTerminal();
    g_screen_fd = -1;
    if (screen_fd_ > STDERR_FILENO) close(screen_fd_);
    screen_fd_ = -1;
    screen_ = kNone;
  }

 private:
  enum Screen { kNone, kDrawn, kPlain };

  // The cursor is hidden from the first thing shown until the run shows it.
  void TakeScreen() {
    if (screen_taken_) return;
    if (screen_fd_ < 0) {
      screen_fd_ = stdout_terminal_ ? STDOUT_FILENO : OpenKeysTerminal();
      if (screen_fd_ < 0) {
        screen_ = kNone;
        return;
      }
      g_screen_fd = screen_fd_;
      if (screen_ == kPlain && narrow_) {
        screen_out_ += "The screen needs 80 columns; shown line by line.\r\n";
      }
    }
    screen_taken_ = true;
    if (screen_ == kDrawn) {
      g_cursor_touched = 1;
      screen_out_ += "\x1b[?25l";
      shown_visible_ = false;
    }
  }

  void DrawOnScreen(int row, int column, uint8_t code) {
    TakeScreen();
    if (screen_ != kDrawn) return;
    MoveTo(row, column);
    screen_out_ += Glyph(code);
    term_column_ = column == kScreenColumns ? 0 : column + 1;
  }

  // After a stop the terminal was the shell's, and what it showed of the
  // screen is lost: raw mode again, and the whole screen drawn anew from the
  // start of a fresh line.
  void Resume() {
    keyboard_.Resume();
    g_resumed = 0;
    if (!screen_taken_) return;
    if (screen_ == kPlain) {
      printed_until_ = 0;
      return;
    }
    screen_out_.clear();  // drawn for the picture that is lost
    MoveBelowScreen();    // unless the stop did (SIGSTOP does not)
    screen_out_ = "\r";
    term_row_ = 1;
    term_column_ = 1;
    lost_rows_ = drawn_max_;
    screen_taken_ = false;  // hides the cursor again
    shown_start_ = shown_stop_ = -1;
  }

  void Flush() {
    WriteAll(STDOUT_FILENO, transcript_out_.data(), transcript_out_.size());
    transcript_out_.clear();
    if (screen_fd_ >= 0) WriteAll(screen_fd_, screen_out_.data(), screen_out_.size());
    screen_out_.clear();
    if (!screen_taken_) return;
    if (screen_ == kDrawn) g_lines_below = term_row_ <= drawn_max_ ? drawn_max_ + 1 - term_row_ : 0;
    // Under a plain rendering the user may be typing on the last line.
    if (screen_ == kPlain) g_lines_below = keyboard_.FromTerminal() ? 1 : 0;
  }

  void MoveRow(int row) {
    if (row > term_row_) {
      for (int i = term_row_; i < row; ++i) screen_out_ += "\r\n";
      term_column_ = 1;
    } else if (row < term_row_) {
      screen_out_ += "\x1b[" + std::to_string(term_row_ - row) + "A";
    }
    term_row_ = row;
  }

  void MoveTo(int row, int column) {
    MoveRow(row);
    if (column == term_column_) return;
    if (column == 1) {
      screen_out_ += "\r";
    } else if (term_column_ == 0) {
      screen_out_ += "\r\x1b[" + std::to_string(column - 1) + "C";
    } else if (column > term_column_) {
      screen_out_ += "\x1b[" + std::to_string(column - term_column_) + "C";
    } else {
      screen_out_ += "\x1b[" + std::to_string(term_column_ - column) + "D";
    }
    term_column_ = column;
  }

  Keyboard keyboard_;
  bool stdout_terminal_ = false;
  bool transcript_ = false;
  Screen screen_ = kNone;
  bool narrow_ = false;  // a terminal too narrow to draw the screen on
  int screen_fd_ = -1;
  bool screen_taken_ = false;
  std::string screen_out_;
  std::string transcript_out_;
  // The lowest row drawn on, in screen-model rows (1 to 25; 0 for none).
  int drawn_max_ = 0;
  // Drawn screen: where the terminal's cursor stands, in screen-model
  // coordinates; column 0 when unknown (after a character in the last column).
  int term_row_ = 1;
  int term_column_ = 1;
  bool shown_visible_ = false;
  int shown_start_ = -1;
  int shown_stop_ = -1;
  int lost_rows_ = 0;  // rows to draw again after a stop
  // Plain rendering: rows changed since printed, and the last row printed.
  std::array<bool, kScreenRows + 1> changed_{};
  int printed_until_ = 0;
};

}  // namespace

void RestoreTerminal() noexcept {
  MoveBelowScreen();
  RestoreKeyboardModes();
  const int fd = g_screen_fd;
  if (fd < 0) return;
  // The shape is only reset when the run changed it (the user's own shape
  // cannot be asked for); the cursor is shown again.
  if (g_shape_touched) {
    static constexpr char kShape[] = "\x1b[0 q";
    WriteAll(fd, kShape, sizeof kShape - 1);
    g_shape_touched = 0;
  }
  if (g_cursor_touched) {
    static constexpr char kShow[] = "\x1b[?25h";
    WriteAll(fd, kShow, sizeof kShow - 1);
    g_cursor_touched = 0;
  }
}

void TerminalResumed() noexcept { g_resumed = 1; }

std::unique_ptr<ConsoleDevice> OpenSystemConsole() { return std::make_unique<PosixConsole>(); }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace quillo
