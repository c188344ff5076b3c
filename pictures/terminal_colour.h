// The codes that set a terminal's colours (SGR, "ESC [ ... m"), for drawing
// colour tiles: 24-bit colour where the terminal says it takes it, else
// the nearest of the 256-colour palette's 6x6x6 cube and grey ramp (its
// first 16 are left out: each terminal has its own colours there).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "tiles/tile_colour.h"

namespace quillo {

// What a terminal takes: platform/terminal.h (TerminalColours,
// TerminalColoursFor, OutputTerminalColours).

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
