// What a program may ask of the terminal its standard output goes to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillo {

// The width in characters of the terminal standard output is, or nothing
// when standard output is a file or a pipe.
std::optional<uint32_t> OutputTerminalWidth();

// Lets UTF-8 text written to standard output show as its characters on a
// terminal that would take it in another character set (the Windows
// console, whose character set is put back at the end, by
// RestoreTerminalCharacterSet); elsewhere it does nothing.
void ShowUtf8OnTerminal();

// The user's locale takes UTF-8 text: on POSIX systems the first of
// LC_ALL, LC_CTYPE and LANG that is set names a UTF-8 character set (none
// set is the C locale, which does not); on Windows always, since
// ShowUtf8OnTerminal makes the console take it.
bool LocaleTakesUtf8();

// The colour codes a terminal takes (SGR, "ESC [ ... m"): none, the
// 256-colour palette's, or 24-bit colour.
enum class TerminalColours : uint8_t { kNone, k256, kTrueColour };

// What a terminal takes, from what the environment says: none where the
// output is no terminal or TERM is unset or "dumb" (the console's own test
// for a terminal without codes); 24-bit where COLORTERM is "truecolor" or
// "24bit"; else 256.
inline TerminalColours TerminalColoursFor(bool output_is_terminal, std::string_view term,
                                          std::string_view colorterm) {
  if (!output_is_terminal || term.empty() || term == "dumb") return TerminalColours::kNone;
  if (colorterm == "truecolor" || colorterm == "24bit") return TerminalColours::kTrueColour;
  return TerminalColours::k256;
}

// The colour codes standard output's terminal takes: on POSIX systems by
// TerminalColoursFor, TERM and COLORTERM; on Windows, which has neither,
// 24-bit where the console takes codes once its virtual terminal
// processing is switched on (Windows 10 and later; put back at the end),
// none elsewhere. Where it takes some, a run cut short by a signal sets
// the terminal's colours back (RestoreTerminalCharacterSet).
TerminalColours OutputTerminalColours();

// For every end of the run, the signal handlers' too (async-signal-safe):
// the terminal's character set and colours as ShowUtf8OnTerminal and
// OutputTerminalColours found them.
void RestoreTerminalCharacterSet() noexcept;

}  // namespace quillo
