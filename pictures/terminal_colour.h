// The codes that set a terminal's colours (SGR, "ESC [ ... m"), for drawing
// colour tiles: 24-bit colour where the terminal says it takes it, else
// the nearest of the 256-colour palette's 6x6x6 cube and grey ramp (its
// first 16 are left out: each terminal has its own colours there).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tiles/tile_colour.h"

namespace quillo {

enum class TerminalColours : uint8_t { kNone, k256, kTrueColour };

// What colour a terminal takes, from what the environment says: none where
// the output is no terminal or TERM is unset or "dumb" (the console's own
// test for a terminal without codes); 24-bit where COLORTERM is
// "truecolor" or "24bit"; else 256.
TerminalColours TerminalColoursFor(bool output_is_terminal, std::string_view term,
                                   std::string_view colorterm);

// The 256-colour palette's nearest to `colour`, 16 to 255: each channel's
// nearest cube level (0, 95, 135, 175, 215, 255) or the grey ramp's
// nearest level (8, 18, ..., 238), whichever is nearer by squared
// distance; the lower number where they are as near.
uint8_t Nearest256(const Rgba& colour);

enum class TerminalLayer : uint8_t { kForeground, kBackground };

// Appends the code that gives `layer` `colour`: "\x1b[38;2;R;G;Bm" or
// "\x1b[48;5;Nm" as `colours` says, nothing for kNone. A clear colour
// (alpha below half, the MSX's transparent) is the terminal's own:
// "\x1b[39m", "\x1b[49m".
void AppendColourCode(std::string& text, TerminalColours colours, const Rgba& colour, TerminalLayer layer);

// Back to the terminal's own colours, at the end of a line.
inline constexpr std::string_view kColourReset = "\x1b[0m";

}  // namespace quillo
