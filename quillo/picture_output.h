// Tiles written as pictures: a PNG sheet (png) or characters for a
// terminal (show).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pictures/pictures.h"
#include "pictures/show.h"
#include "quillo/options.h"
#include "quillo/quillo_run.h"

namespace quillo {

// The sheet the options ask for: 16 tiles a row unless options.columns
// says, at options.scale.
SheetLayout SheetLayoutOf(const Options& options);

// Writes `tiles` as a PNG sheet; `name` is the input's, for the failure of
// having no tiles to draw. Tiles that came by an input's map are drawn as
// its picture, as many a row as it has cells across (unless
// options.columns says, or the row would be wider than a picture may be).
void WriteSheetPicture(const Options& options, const RunSummary& summary, const SheetTiles& tiles,
                       std::string_view name, const WriteBytes& write);

// How show lays the tiles out, as the options say.
ShowLayout ShowLayoutOf(const Options& options);

// show's tiles a band when standard output is a terminal: as many as fit its
// width. Nothing when it is a file or a pipe.
std::optional<int> ShowColumnsForTerminal();

}  // namespace quillo
