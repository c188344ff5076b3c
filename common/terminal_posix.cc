#include <sys/ioctl.h>
#include <unistd.h>

#include "common/terminal.h"

namespace quillo {

std::optional<uint32_t> OutputTerminalWidth() {
  if (isatty(STDOUT_FILENO) == 0) return std::nullopt;
  winsize size{};
  // A terminal that does not say its width is taken as the classic 80.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void ShowUtf8OnTerminal() {}

void RestoreTerminalCharacterSet() noexcept {}

}  // namespace quillo
