// Tiles written as pictures: a PNG sheet (png) or characters for a
// terminal (show).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pictures/show.h"
#include "quillo/options.h"
#include "quillo/quillo_run.h"

namespace quillo {

// Writes `tiles` (eight bytes a tile) as a PNG sheet, 16 tiles a row
// unless options.columns says; `name` is the input's, for the failure of
// having no tiles to draw.
void WriteSheetPicture(const Options& options, std::span<const uint8_t> tiles, std::string_view name,
                       const WriteBytes& write);

// How show lays the tiles out, as the options say.
ShowLayout ShowLayoutOf(const Options& options);

// show's tiles a band when standard output is a terminal: as many as fit its
// width. Nothing when it is a file or a pipe.
std::optional<int> ShowColumnsForTerminal();

}  // namespace quillo
