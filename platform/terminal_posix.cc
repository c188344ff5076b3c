#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"

namespace quillo {

std::optional<uint32_t> OutputTerminalWidth() {
  if (isatty(STDOUT_FILENO) == 0) return std::nullopt;
  winsize size{};
  // A terminal that does not say its width is taken as the classic 80.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void ShowUtf8OnTerminal() {}

bool LocaleTakesUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string name(value);
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
  }
  return false;
}

namespace {

// Colour codes may stand on standard output's terminal.
volatile sig_atomic_t g_colours_shown = 0;

}  // namespace

TerminalColours OutputTerminalColours() {
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  const TerminalColours colours =
      TerminalColoursFor(isatty(STDOUT_FILENO) != 0, term ? term : "", colorterm ? colorterm : "");
  if (colours != TerminalColours::kNone) g_colours_shown = 1;
  return colours;
}

void RestoreTerminalCharacterSet() noexcept {
  // A line cut short may have left a colour set: the terminal's own again.
  if (g_colours_shown == 0) return;
  static constexpr char kReset[] = "\x1b[0m";
  const ssize_t written = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  static_cast<void>(written);
}

}  // namespace quillo
