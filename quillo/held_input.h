// Inputs whose tiles wait for what stands after them: the colours of a
// text form (their block follows the tiles), the map of a picture's cells
// (it says in which order the tiles make the picture), and binary tiles in
// colour (their colours follow all their patterns). The text forms say what
// they hold in their comment lines after the header (tiles/tile_text.h's
// marks), which are read from their start, before anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quillo/quillo_run.h"
#include "tiles/tile_set.h"
#include "tiles/tile_text.h"

namespace quillo {

class InputCursor;

// The marks of a text form whose first bytes are `start`: the comment lines
// after its two header lines.
TextMarks MarksAtStart(std::string_view start);

// The most tiles a reader holds for their colours: as many as the largest
// picture has cells.
inline constexpr uint64_t kMostHeldTiles = kMostMapCells;

// A text form's tiles and what follows them, as read.
struct HeldTiles {
  TextMarks marks;
  TileBlocks patterns{kTileBytes};
  std::vector<uint8_t> colours;  // as they stand: an attribute or 8 colour bytes a tile, or packed
  bool colours_packed = false;   // the MSX's in a packed source: a stream of tiles
  std::vector<uint8_t> map;      // the map's bytes
  bool has_map_block = false;
};

// Hands the held tiles on (patterns only without `machine`), by the map
// where there is one (the picture's cells in reading order, summary.grid
// its size), else in order. Fails, naming `name`, for colours of another
// machine or none, and for colours or a map that do not fit the tiles.
void HandOnHeld(const HeldTiles& held, std::optional<ColourMachine> machine, std::string_view name,
                RunSummary& summary, const OnColourTiles& on_tiles);

// A tile source with marks (quillo's source --colour or --unique), line by
// line: its rows, then the bytes of its colours and its map.
void ReadMarkedSource(InputCursor& cursor, std::optional<ColourMachine> machine, RunSummary& summary,
                      const OnColourTiles& on_tiles);

// Binary tiles in colour: every tile's 8 rows, then every tile's colour
// data (ColourBytesOf the machine), read at both places at once where the
// input has a length, else held (at most kMostHeldTiles).
void ReadColourBinary(InputCursor& cursor, ColourMachine machine, RunSummary& summary,
                      const OnColourTiles& on_tiles);

}  // namespace quillo
