// Tiles in colour, for the two machines that keep our kind of tile with its
// colours beside it: the ZX Spectrum (one attribute byte an 8x8 cell) and
// the MSX1's TMS9918 (two colours an 8x1 row). A tile's pixels come as
// colour numbers and leave as its pattern (1 = ink) and its colour data,
// which draw back to the same numbers.
//
// Colour numbers. Spectrum: bits 0-2 the colour (0 black, 1 blue, 2 red,
// 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white), bit 3 bright; 8, bright
// black, is black. MSX: 0 transparent, 1 to 15 the TMS9918's colours.
//
// Which colour is ink, one rule for every cell, so that cells that look the
// same give the same bytes:
// - Spectrum, attribute FLASH 0, BRIGHT bit 6, PAPER bits 5-3, INK bits 2-0:
//   the darker colour (the lower number: the numbers go by brightness) is
//   ink and the lighter paper, as in the machine's own INK 0 PAPER 7 (38h).
//   A cell of one colour is all paper, with black ink; black alone is not
//   bright. Black on white is 38h in every cell, text and plain alike.
// - MSX, colour byte foreground << 4 | background a row, pattern 1 the
//   foreground: the higher number is the foreground, so transparent and
//   black are background, as in the MSX's COLOR 15,4 (F4h). A row of one
//   colour takes the byte of the first row of its tile that has that colour
//   beside another, so that a tile's bytes repeat and pack small; where no
//   row has, the colour on itself (C << 4 | C), pattern 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tiles/tile_format.h"

namespace quillo {

enum class ColourMachine : uint8_t { kZxSpectrum, kMsx };

// "zx" and "msx", as --colour takes them and a text form names its colours;
// "the ZX Spectrum", "the MSX", as a message names them.
std::string_view MachineName(ColourMachine machine);
std::optional<ColourMachine> MachineNamed(std::string_view name);
std::string_view MachineTitle(ColourMachine machine);

struct Rgba {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const Rgba&) const = default;
};

// Colour numbers run 0 to 15 on both machines.
inline constexpr size_t kMachineColours = 16;
using MachinePalette = std::array<Rgba, kMachineColours>;

// The colour of each number: the Spectrum's black, its seven at D7h and its
// seven bright ones at FFh (8 black); the TMS9918's fifteen, with 0 clear
// (alpha 0).
const MachinePalette& PaletteOf(ColourMachine machine);

// The colour a pixel whose alpha is below half takes on both machines:
// the MSX's transparent, and on the Spectrum, which has none, black.
inline constexpr uint8_t kClearColour = 0;

// "red", "bright yellow", "dark blue", "transparent".
std::string_view ColourName(ColourMachine machine, uint8_t colour);

// A tile's pixels as colour numbers (below 16), row by row from the top,
// each row left to right.
inline constexpr size_t kTileRowPixels = 8;
inline constexpr size_t kTilePixelCount = kTileBytes * kTileRowPixels;
using TileColours = std::array<uint8_t, kTilePixelCount>;

// A tile in colour: its pattern and its colour data, ColourBytesOf its
// machine of them: the Spectrum's attribute (colours[0], the rest 0) or the
// MSX's colour bytes, one a row, which have a tile's shape and so pack as
// one. The two together decide which tiles are the same.
struct ColourTile {
  Tile pattern{};
  Tile colours{};
  bool operator==(const ColourTile&) const = default;
};

inline size_t ColourBytesOf(ColourMachine machine) {
  return machine == ColourMachine::kZxSpectrum ? 1 : kTileBytes;
}

enum class ColourFaultKind : uint8_t {
  kThirdColour,         // a Spectrum cell or an MSX row with more than two colours
  kBrightBesideNormal,  // a Spectrum cell with a bright colour beside a normal one
};

// What is wrong with a tile's colours, and where in the tile.
struct ColourFault {
  ColourFaultKind kind = ColourFaultKind::kThirdColour;
  uint8_t row = 0;       // the failing row of an MSX tile (0 to 7); 0 on the Spectrum
  uint16_t colours = 0;  // the colours of the cell or the row, bit n for colour n
  bool operator==(const ColourFault&) const = default;
};

// A tile's pixels taken as a tile: the tile, or what is wrong.
struct ColourCell {
  ColourTile tile;      // when there are no faults
  uint32_t faults = 0;  // at most 1 a Spectrum cell; one a failing row of an MSX tile
  ColourFault first;    // the first (the top row's) when there are
};

ColourCell ColourCellOf(ColourMachine machine, const TileColours& pixels);

// The colour number of each pixel of `tile`, as a pixel of that colour has
// it (so black is 0 on the Spectrum, bright or not), and the colour of each;
// and those of one row (0 to 7), left to right.
TileColours ColourNumbersOf(ColourMachine machine, const ColourTile& tile);
std::array<uint8_t, kTileRowPixels> ColourRowOf(ColourMachine machine, const ColourTile& tile, size_t row);
std::array<Rgba, kTilePixelCount> DrawColourTile(ColourMachine machine, const ColourTile& tile);

// A fault in its place in the picture: the top-left pixel of its cell (of
// its row, on the MSX).
struct PlacedColourFault {
  uint32_t x = 0;
  uint32_t y = 0;
  ColourFault fault;
};

// A picture's faults, counted as a reader meets them in whatever order it
// cuts its cells: the first in reading order (top row first, then left),
// and how many there are (cells on the Spectrum, rows on the MSX), so that
// the artist learns of every one in one run.
struct ColourFaults {
  std::optional<PlacedColourFault> first;
  uint64_t count = 0;
};

// Counts `cell`'s faults, the cell's top-left pixel at `x`, `y`.
void AddColourFaults(ColourFaults& faults, uint32_t x, uint32_t y, const ColourCell& cell);

// What a refusal says after the picture's name, e.g. "the 8x8 cell at x 16,
// y 8 has 3 colours (black 000000, red D70000, yellow D7D700); the Spectrum
// takes 2 a cell, and 4 other cells fail too". Empty when there are none.
std::string ColourFaultsText(ColourMachine machine, const ColourFaults& faults);

}  // namespace quillo
