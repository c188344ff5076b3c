// Keys on Windows: console key events, a key with a character giving its
// code page 437 code and a key without one code 0 and its scan code, which
// on this keyboard are the PC's own; from a pipe or file every byte is a
// key (key_stream.h), as on POSIX.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/key_stream.h"
#include "platform/keyboard.h"

namespace quillo {
namespace {

// Not in every SDK's headers; set by terminals that want escape sequences.
constexpr DWORD kVirtualTerminalInput = 0x0200;
constexpr uint8_t kScanF11 = 133;  // the BIOS codes, not the keyboard's 87, 88
constexpr uint8_t kScanF12 = 134;

// Kept where the control handler (its own thread) can reach them.
HANDLE g_console_in = INVALID_HANDLE_VALUE;
DWORD g_saved_input_mode = 0;
volatile LONG g_input_mode_saved = 0;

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

}  // namespace

// The console's key events one by one from the start, or a pipe's or a
// file's bytes as a key stream.
struct Keyboard::State {
  State();
  std::string ConsoleKey();
  void Fill();
  std::string StreamKey();
  void AwaitKey(int milliseconds);

  HANDLE in_ = GetStdHandle(STD_INPUT_HANDLE);
  bool from_console_ = false;
  bool stream_is_pipe_ = false;
  KeyStream stream_;
  std::deque<uint8_t> pending_;   // bytes of a key stream not yet taken
  std::deque<std::string> keys_;  // console keys not yet taken
};

Keyboard::State::State() {
  DWORD mode = 0;
  from_console_ = GetConsoleMode(in_, &mode) != 0;
  stream_is_pipe_ = !from_console_ && GetFileType(in_) == FILE_TYPE_PIPE;
  if (!from_console_) return;
  g_console_in = in_;
  g_saved_input_mode = mode;
  InterlockedExchange(&g_input_mode_saved, 1);
  DWORD raw = mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                       kVirtualTerminalInput);
  SetConsoleMode(in_, raw | ENABLE_PROCESSED_INPUT);  // Ctrl-C stays the control handler's
}

Keyboard::Keyboard() : state_(std::make_unique<State>()) {}
Keyboard::~Keyboard() = default;
bool Keyboard::FromTerminal() const { return state_->from_console_; }
bool Keyboard::HasPending() const { return !state_->keys_.empty() || !state_->pending_.empty(); }
void Keyboard::Take(bool /*line_mode*/) {}
void Keyboard::Resume() {}
std::string Keyboard::PollKey() { return state_->from_console_ ? state_->ConsoleKey() : state_->StreamKey(); }
void Keyboard::AwaitKey(int milliseconds) { state_->AwaitKey(milliseconds); }

void Keyboard::State::AwaitKey(int milliseconds) {
  if (!keys_.empty() || !pending_.empty()) return;
  if (from_console_) {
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

std::string Keyboard::State::ConsoleKey() {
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
void Keyboard::State::Fill() {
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

std::string Keyboard::State::StreamKey() {
  Fill();
  while (!pending_.empty()) {
    const uint8_t c = pending_.front();
    pending_.pop_front();
    if (std::optional<char> key = stream_.Key(c)) return std::string(1, *key);
    Fill();
  }
  return "";
}

void RestoreKeyboardModes() noexcept {
  if (InterlockedExchange(&g_input_mode_saved, 0)) SetConsoleMode(g_console_in, g_saved_input_mode);
}

}  // namespace quillo
