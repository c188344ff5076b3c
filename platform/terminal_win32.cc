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

void RestoreTerminalCharacterSet() noexcept {
  const LONG before = InterlockedExchange(&g_saved_code_page, 0);
  if (before != 0) SetConsoleOutputCP(static_cast<UINT>(before));
}

}  // namespace quillo
