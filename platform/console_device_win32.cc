// The console on Windows: the Win32 console, or a pipe or file.
//
// Output: on a console the screen model is written into the screen buffer
// (code page 437 turned into UTF-16) at rows counted from the line where the
// program started; the buffer may be larger than 80x25 and is never cleared,
// only the lines the screen takes are blanked as they come into use.
// Otherwise the same plain transcript as on POSIX: the characters, CR LF per
// line end, byte 7 per bell.
//
// Keys: console key events; a key with a character gives its code page 437
// code, a key without one code 0 and its scan code, which on this keyboard
// are the PC's own. From a pipe or file every byte is a key (key_stream.h),
// as on POSIX.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "platform/console_device.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/key_stream.h"

namespace quillo {
namespace {

// Not in every SDK's headers; set by terminals that want escape sequences.
constexpr DWORD kVirtualTerminalInput = 0x0200;
constexpr uint8_t kScanF11 = 133;  // the BIOS codes, not the keyboard's 87, 88
constexpr uint8_t kScanF12 = 134;

// Kept where the control handler (its own thread) can reach them.
HANDLE g_console_in = INVALID_HANDLE_VALUE;
HANDLE g_console_out = INVALID_HANDLE_VALUE;
DWORD g_saved_input_mode = 0;
CONSOLE_CURSOR_INFO g_saved_cursor{};
volatile LONG g_input_mode_saved = 0;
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

bool IsModifierOnly(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS: return true;
  }
  return false;
}

// The key as PollKey delivers it, or "" for an event that is no key.
std::string KeyText(const KEY_EVENT_RECORD& key) {
  // A character typed as Alt and its number on the keypad comes with the
  // release of Alt.
  if (!key.bKeyDown && key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0) {
    int code = UnicodeToCp437(static_cast<char32_t>(key.uChar.UnicodeChar));
    return code < 0 ? std::string("\0\0", 2) : std::string(1, static_cast<char>(code));
  }
  if (!key.bKeyDown || IsModifierOnly(key.wVirtualKeyCode)) return "";
  const DWORD state = key.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  wchar_t c = key.uChar.UnicodeChar;
  if (c == 0) {
    // Keys whose character some consoles (Wine's) leave out.
    switch (key.wVirtualKeyCode) {
      case VK_ESCAPE: c = 27; break;
      case VK_RETURN: c = 13; break;
      case VK_BACK: c = 8; break;
      case VK_TAB: c = 9; break;
    }
  }
  // Alt with a letter is a key without a code, as on the PC; AltGr (Ctrl and
  // Alt) types characters.
  if (c != 0 && !(alt && !ctrl)) {
    int code = UnicodeToCp437(static_cast<char32_t>(c));
    if (code < 0) return std::string("\0\0", 2);
    return std::string(1, static_cast<char>(code));
  }
  uint8_t scan = static_cast<uint8_t>(key.wVirtualScanCode);
  if (key.wVirtualKeyCode == VK_F11) scan = kScanF11;
  if (key.wVirtualKeyCode == VK_F12) scan = kScanF12;
  return std::string("\0", 1) + static_cast<char>(scan);
}

class Win32Console final : public ConsoleDevice {
 public:
  Win32Console() {
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    stdout_console_ = GetConsoleMode(out_, &mode) != 0;
    transcript_ = !stdout_console_;
    keys_from_console_ = GetConsoleMode(in_, &mode) != 0;
    stream_is_pipe_ = !keys_from_console_ && GetFileType(in_) == FILE_TYPE_PIPE;
    if (keys_from_console_) {
      g_console_in = in_;
      g_saved_input_mode = mode;
      InterlockedExchange(&g_input_mode_saved, 1);
      DWORD raw = mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                           kVirtualTerminalInput);
      SetConsoleMode(in_, raw | ENABLE_PROCESSED_INPUT);  // Ctrl-C stays the control handler's
    }
    // With standard output redirected the screen goes to the console the
    // keys come from.
    if (stdout_console_) {
      screen_ = out_;
    } else if (keys_from_console_) {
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

  std::string PollKey() override { return keys_from_console_ ? ConsoleKey() : StreamKey(); }

  void AwaitKey(int milliseconds) override {
    if (!keys_.empty() || !pending_.empty()) return;
    if (keys_from_console_) {
      WaitForSingleObject(in_, static_cast<DWORD>(milliseconds));
      return;
    }
    if (!stream_is_pipe_) return;  // a file always has its next byte or its end
    // A pipe cannot be waited on: look at it now and then.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    DWORD available = 0;
    while (PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr) && available == 0 &&
           GetTickCount64() < deadline) {
      Sleep(5);
    }
  }

  bool Interactive() const override { return stdout_console_ && keys_from_console_; }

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

  std::string ConsoleKey() {
    while (keys_.empty()) {
      DWORD waiting = 0;
      if (!GetNumberOfConsoleInputEvents(in_, &waiting) || waiting == 0) return "";
      INPUT_RECORD events[64];
      DWORD got = 0;
      if (!ReadConsoleInputW(in_, events, std::min<DWORD>(waiting, 64), &got) || got == 0) return "";
      for (DWORD i = 0; i < got; ++i) {
        if (events[i].EventType != KEY_EVENT) continue;
        std::string key = KeyText(events[i].Event.KeyEvent);
        if (key.empty()) continue;
        for (WORD n = std::max<WORD>(events[i].Event.KeyEvent.wRepeatCount, 1); n > 0; --n)
          keys_.push_back(key);
      }
    }
    std::string key = keys_.front();
    keys_.pop_front();
    return key;
  }

  // Takes what standard input has now, without waiting.
  void Fill() {
    if (!pending_.empty()) return;
    if (stream_is_pipe_) {
      DWORD available = 0;
      if (PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr)) {
        if (available == 0) return;
      } else if (GetLastError() == ERROR_BROKEN_PIPE) {
        KeysRanOut();  // the writer has gone and the pipe is drained
      } else {
        // A pipe that cannot be looked into (Wine's for a Unix pipe): its
        // next bytes are simply waited for.
        stream_is_pipe_ = false;
      }
    }
    char bytes[256];
    DWORD got = 0;
    if (!ReadFile(in_, bytes, sizeof bytes, &got, nullptr) || got == 0) {
      // The keys have run out: the run cannot go on.
      KeysRanOut();
    }
    pending_.insert(pending_.end(), bytes, bytes + got);
  }

  std::string StreamKey() {
    Fill();
    while (!pending_.empty()) {
      const uint8_t c = pending_.front();
      pending_.pop_front();
      if (std::optional<char> key = stream_.Key(c)) return std::string(1, *key);
      Fill();
    }
    return "";
  }

  HANDLE out_ = INVALID_HANDLE_VALUE;
  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;  // the console drawn on, if any
  bool own_screen_ = false;               // opened here (CONOUT$)
  bool stdout_console_ = false;
  bool transcript_ = false;
  bool render_ = false;
  bool keys_from_console_ = false;
  bool stream_is_pipe_ = false;
  KeyStream stream_;
  std::string out_bytes_;         // the transcript not yet written
  std::deque<uint8_t> pending_;   // bytes of a key stream not yet taken
  std::deque<std::string> keys_;  // console keys not yet taken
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
  if (InterlockedExchange(&g_input_mode_saved, 0)) SetConsoleMode(g_console_in, g_saved_input_mode);
  if (InterlockedExchange(&g_cursor_saved, 0)) SetConsoleCursorInfo(g_console_out, &g_saved_cursor);
}

std::unique_ptr<ConsoleDevice> OpenSystemConsole() { return std::make_unique<Win32Console>(); }

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace quillo
