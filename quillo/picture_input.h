// Tiles from a picture, for the readers of every form (tile_input.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillo/options.h"
#include "quillo/quillo_run.h"
#include "tiles/tile_format.h"
#include "tiles/tile_set.h"

namespace quillo {

class InputCursor;

// The input starts with the eight bytes that start every PNG file.
bool IsPngSignature(std::string_view start);

// Reads the tiles of the PNG that `cursor` holds as `options` say (ink,
// block order, gaps) and hands them on in order; counts them in
// `summary`, and where every cell is read, says where they lie
// (summary.grid); a note on why no tile has ink goes in
// summary.picture_note.
void ReadPictureTiles(InputCursor& cursor, const Options& options, RunSummary& summary,
                      const OnTiles& on_tiles);

// The same in the colours of options.colour (pictures/colour_pictures.h).
void ReadPictureColourTiles(InputCursor& cursor, const Options& options, RunSummary& summary,
                            const OnColourTiles& on_tiles);

}  // namespace quillo
