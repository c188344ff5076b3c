/*
 * Both functions ask the standard output handle for console data, and the failure of that call is
 * what tells a file or pipe from a console.
 */
#include <windows.h>

#include "common/terminal.h"

namespace quillo {

std::optional<uint32_t> OutputTerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return std::nullopt;
  // Both edges are inclusive: columns 0 to 79 give 79 - 0 + 1 = 80.
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 0 ? static_cast<uint32_t>(width) : 80U;
}

void ShowUtf8OnTerminal() {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0) SetConsoleOutputCP(CP_UTF8);
}

}  // namespace quillo
