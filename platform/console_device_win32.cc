// The console on Windows: the Win32 console, or a pipe or file.
//
// Output: on a console the screen model is written into the screen buffer
// (code page 437 turned into UTF-16) at rows counted from the line where the
// program started; the buffer may be larger than 80x25 and is never cleared,
// only the lines the screen takes are blanked as they come into use.
// Otherwise the same plain transcript as on POSIX: the characters, CR LF per
// line end, byte 7 per bell.
//
// Keys: read by the Keyboard (keyboard_win32.cc).
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/console_device.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace quillo {
namespace {

// Kept where the control handler (its own thread) can reach them.
HANDLE g_console_out = INVALID_HANDLE_VALUE;
CONSOLE_CURSOR_INFO g_saved_cursor{};
volatile LONG g_cursor_saved = 0;
// The buffer line of the fresh line below the screen, -1 when not known.
volatile LONG g_exit_line = -1;

void WriteAll(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD put = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
    if (!WriteFile(handle, data, chunk, &put, nullptr) || put == 0) return;  // nothing more to show
    data += put;
    size -= put;
  }
}

class Win32Console final : public ConsoleDevice {
 public:
  Win32Console() {
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    stdout_console_ = GetConsoleMode(out_, &mode) != 0;
    transcript_ = !stdout_console_;
    // With standard output redirected the screen goes to the console the
    // keys come from.
    if (stdout_console_) {
      screen_ = out_;
    } else if (keyboard_.FromTerminal()) {
      screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
      own_screen_ = screen_ != INVALID_HANDLE_VALUE;
    }
    render_ = screen_ != INVALID_HANDLE_VALUE && StartScreen();
  }

  ~Win32Console() override { End(); }

  void Draw(int row, int column, uint8_t code) override {
    if (transcript_) out_bytes_.push_back(static_cast<char>(code));
    if (!render_) return;
    drawn_max_ = std::max(drawn_max_, row);
    if (!run_.empty() && (row != run_row_ || column != run_column_ + static_cast<int>(run_.size())))
      FlushRun();
    if (run_.empty()) {
      run_row_ = row;
      run_column_ = column;
    }
    run_.push_back(code < 32 ? L' ' : static_cast<wchar_t>(Cp437ToUnicode(code)));
  }

  void LineEnd() override {
    if (transcript_) out_bytes_ += "\r\n";
  }

  void Scroll() override {
    if (!render_) return;
    // The screen moves one line down the buffer; what scrolled off its top
    // stays above, as on a terminal. Its new last window row is blank.
    FlushRun();
    ++origin_;
    BlankLine(Line(kWindowRows));
    if (drawn_max_ <= kWindowRows) drawn_max_ = std::max(0, drawn_max_ - 1);
  }

  void Bell() override {
    if (transcript_) out_bytes_.push_back('\a');
    if (!render_) return;
    DWORD put = 0;
    WriteConsoleW(screen_, L"\a", 1, &put, nullptr);  // a processed BEL sounds and moves nothing
  }

  void Sync(int row, int column, bool visible, int start, int stop) override {
    if (render_) {
      FlushRun();
      SetConsoleCursorPosition(screen_, COORD{static_cast<SHORT>(column - 1), Line(row)});
      if (visible != shown_visible_ || start != shown_start_ || stop != shown_stop_) {
        // As on POSIX: a cursor in the lower half of a 16-line cell is an
        // underline, anything taller a block.
        CONSOLE_CURSOR_INFO info{static_cast<DWORD>(start >= 8 ? 25 : 100), visible ? TRUE : FALSE};
        SetConsoleCursorInfo(screen_, &info);
        shown_visible_ = visible;
        shown_start_ = start;
        shown_stop_ = stop;
      }
      // Where the prompt goes if the run ends now: a fresh line below all
      // that was drawn (unless that lies past the buffer, seen to at End).
      exit_row_ = row > drawn_max_ && column == 1 ? row : drawn_max_ + 1;
      const int exit_line = origin_ + exit_row_ - 1;
      InterlockedExchange(&g_exit_line, exit_line < buffer_lines_ ? exit_line : -1);
    }
    Flush();
  }

  std::string PollKey() override { return keyboard_.PollKey(); }

  void AwaitKey(int milliseconds) override { keyboard_.AwaitKey(milliseconds); }

  bool Interactive() const override { return stdout_console_ && keyboard_.FromTerminal(); }

  void End() override {
    FlushRun();
    Flush();
    if (render_ && exit_row_ > 0) InterlockedExchange(&g_exit_line, Line(exit_row_));
    RestoreTerminal();
    if (own_screen_) {
      g_console_out = INVALID_HANDLE_VALUE;
      CloseHandle(screen_);
    }
    own_screen_ = false;
    screen_ = INVALID_HANDLE_VALUE;
    render_ = false;
  }

 private:
  // False when the console cannot be drawn on; the transcript is written then.
  bool StartScreen() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return false;
    g_console_out = screen_;
    // The screen needs 80 columns and 25 rows of buffer; a larger one stays.
    COORD size{std::max<SHORT>(info.dwSize.X, kScreenColumns), std::max<SHORT>(info.dwSize.Y, kScreenRows)};
    if (size.X != info.dwSize.X || size.Y != info.dwSize.Y) SetConsoleScreenBufferSize(screen_, size);
    buffer_lines_ = size.Y;
    origin_ = info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0);
    ready_until_ = origin_ - 1;
    if (GetConsoleCursorInfo(screen_, &g_saved_cursor)) InterlockedExchange(&g_cursor_saved, 1);
    CONSOLE_CURSOR_INFO hidden{g_saved_cursor.dwSize == 0 ? 25 : g_saved_cursor.dwSize, FALSE};
    SetConsoleCursorInfo(screen_, &hidden);
    shown_visible_ = false;
    return true;
  }

  // The buffer line of a screen row, made ready (blank, scrolled into the
  // buffer when it would lie past its end) on first use.
  SHORT Line(int row) {
    int line = origin_ + row - 1;
    while (line > ready_until_) {
      if (ready_until_ + 1 >= buffer_lines_) {
        ScrollBufferUp();
        --line;
        continue;
      }
      ++ready_until_;
      BlankLine(static_cast<SHORT>(ready_until_));
    }
    return static_cast<SHORT>(line);
  }

  // Everything below the first line moves up onto it; the last line is blank.
  void ScrollBufferUp() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen_, &info);
    const SHORT right = static_cast<SHORT>(std::max<int>(info.dwSize.X, kScreenColumns) - 1);
    SMALL_RECT below_first{0, 1, right, static_cast<SHORT>(buffer_lines_ - 1)};
    CHAR_INFO fill;
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = info.wAttributes;
    ScrollConsoleScreenBufferW(screen_, &below_first, nullptr, COORD{0, 0}, &fill);
    --origin_;
    --ready_until_;
  }

  void BlankLine(SHORT line) {
    DWORD put = 0;
    FillConsoleOutputCharacterW(screen_, L' ', kScreenColumns, COORD{0, line}, &put);
  }

  void FlushRun() {
    if (run_.empty()) return;
    DWORD put = 0;
    WriteConsoleOutputCharacterW(screen_, run_.data(), static_cast<DWORD>(run_.size()),
                                 COORD{static_cast<SHORT>(run_column_ - 1), Line(run_row_)}, &put);
    run_.clear();
  }

  void Flush() {
    WriteAll(out_, out_bytes_.data(), out_bytes_.size());
    out_bytes_.clear();
  }

  Keyboard keyboard_;  // first: the console takes its keys one by one before anything is drawn
  HANDLE out_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;  // the console drawn on, if any
  bool own_screen_ = false;               // opened here (CONOUT$)
  bool stdout_console_ = false;
  bool transcript_ = false;
  bool render_ = false;
  std::string out_bytes_;  // the transcript not yet written
  // Characters drawn side by side on one row, written in one call.
  std::wstring run_;
  int run_row_ = 1;
  int run_column_ = 1;
  // The buffer line of screen row 1, and the last buffer line made ready.
  int origin_ = 0;
  int ready_until_ = -1;
  int buffer_lines_ = kScreenRows;
  bool shown_visible_ = true;
  int drawn_max_ = 0;  // the lowest row drawn on
  int exit_row_ = 0;   // the row the prompt goes to, once known
  int shown_start_ = -1;
  int shown_stop_ = -1;
};

}  // namespace

void RestoreTerminal() noexcept {
  const LONG exit_line = InterlockedExchange(&g_exit_line, -1);
  if (exit_line >= 0 && g_console_out != INVALID_HANDLE_VALUE) {
    SetConsoleCursorPosition(g_console_out, COORD{0, static_cast<SHORT>(exit_line)});
  }
  RestoreKeyboardModes();
  if (InterlockedExchange(&g_cursor_saved, 0)) SetConsoleCursorInfo(g_console_out, &g_saved_cursor);
}

std::unique_ptr<ConsoleDevice> OpenSystemConsole() { return std::make_unique<Win32Console>(); }

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace quillo
