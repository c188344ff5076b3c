// What a program may ask of the terminal its standard output goes to.
#pragma once

#include <cstdint>
#include <optional>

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

// For every end of the run, the signal handlers' too (async-signal-safe):
// the terminal's character set as ShowUtf8OnTerminal found it.
void RestoreTerminalCharacterSet() noexcept;

}  // namespace quillo
