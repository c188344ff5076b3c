// Tiles from a picture, for the readers of every form (tile_input.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillo/options.h"
#include "tiles/tile_format.h"

namespace quillo {

class InputCursor;

// The input starts with the eight bytes that start every PNG file.
bool IsPngSignature(std::string_view start);

// Reads the tiles of the PNG that `cursor` holds as `options` say (ink,
// block order, gaps) and hands them on in order; returns how many. `note`
// takes what the picture gave no tile (why no tile has ink), or nothing.
int64_t ReadPictureTiles(InputCursor& cursor, std::string_view name, const Options& options,
                         std::string& note, const OnTiles& on_tiles);

}  // namespace quillo
