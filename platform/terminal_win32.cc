#include <windows.h>

#include <cstdlib>

#include "platform/terminal.h"

namespace quillo {

std::optional<uint32_t> OutputTerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return std::nullopt;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 0 ? static_cast<uint32_t>(width) : 80U;
}

namespace {

// The console's own code page, while ours is in force; 0 before.
volatile LONG g_saved_code_page = 0;
// The output console's own mode and 1, while codes are switched on; 0 before.
volatile LONG g_saved_mode = 0;
volatile LONG g_mode_saved = 0;

void RestoreAtExit() { RestoreTerminalCharacterSet(); }

}  // namespace

void ShowUtf8OnTerminal() {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0) return;
  // The console keeps a code page for the programs after this one too.
  const UINT before = GetConsoleOutputCP();
  if (before == 0 || before == CP_UTF8) return;
  InterlockedExchange(&g_saved_code_page, static_cast<LONG>(before));
  std::atexit(RestoreAtExit);
  SetConsoleOutputCP(CP_UTF8);
}

bool LocaleTakesUtf8() { return true; }

TerminalColours OutputTerminalColours() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode) == 0) return TerminalColours::kNone;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return TerminalColours::kTrueColour;
  // Consoles before Windows 10 refuse the mode: they take no codes.
  if (SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return TerminalColours::kNone;
  InterlockedExchange(&g_saved_mode, static_cast<LONG>(mode));
  if (InterlockedExchange(&g_mode_saved, 1) == 0) std::atexit(RestoreAtExit);
  return TerminalColours::kTrueColour;
}

void RestoreTerminalCharacterSet() noexcept {
  const LONG before = InterlockedExchange(&g_saved_code_page, 0);
  if (before != 0) SetConsoleOutputCP(static_cast<UINT>(before));
  if (InterlockedExchange(&g_mode_saved, 0) != 0) {
    // A line cut short may have left a colour set: the console's own again.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    static constexpr char kReset[] = "\x1b[0m";
    DWORD written = 0;
    WriteFile(output, kReset, sizeof kReset - 1, &written, nullptr);
    SetConsoleMode(output, static_cast<DWORD>(g_saved_mode));
  }
}

}  // namespace quillo
