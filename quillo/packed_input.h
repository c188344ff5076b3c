// Reading a packed source in any syntax pack writes (tiles/tile_text.h):
// its two header lines, the stated data lines (labels, constants and
// comments may stand between them), then the blocks after them: the index,
// which must match the tiles, and the colours and the map, which a reader
// that holds the tiles takes (held_input.h).
#pragma once

#include <string_view>

#include "quillo/held_input.h"
#include "quillo/quillo_run.h"
#include "tiles/tile_format.h"

namespace quillo {

class InputCursor;

// The tiles in order as they are decoded, counted in `summary`; colours
// after them are passed over. A map with no mark for it is refused.
void ReadPackedTiles(InputCursor& cursor, RunSummary& summary, const OnTiles& on_tiles);

// The tiles held (at most as many as `held.marks` allows: a map's or
// colours'), then the colours and the map after them read into `held`.
void ReadPackedHeld(InputCursor& cursor, HeldTiles& held);

}  // namespace quillo
