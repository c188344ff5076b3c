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
// console); elsewhere it does nothing.
void ShowUtf8OnTerminal();

}  // namespace quillo
