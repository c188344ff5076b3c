/*
 * Derives the layouts for the PNG sheet and the terminal display from the options, with one shared
 * default for the column count.
 */
#include "quillo/picture_output.h"

#include "platform/terminal.h"

namespace quillo {
namespace {

uint32_t ColumnsOf(const Options& options) {
  return static_cast<uint32_t>(options.columns.value_or(kDefaultColumns));
}

}  // namespace

SheetLayout SheetLayoutOf(const Options& options) {
  return {.columns = ColumnsOf(options), .scale = static_cast<uint32_t>(options.scale)};
}

void WriteSheetPicture(const Options& options, const RunSummary& summary, const SheetTiles& tiles,
                       std::string_view name, const WriteBytes& write) {
  SheetLayout layout = SheetLayoutOf(options);
  // The product is taken in 64 bits, so a wide grid at a large scale cannot wrap round and pass
  // the width test. When any condition fails, the layout from the options stands.
  if (summary.from_map && summary.grid && !options.unique && !options.columns &&
      uint64_t{summary.grid->width} * kTileShape.width * layout.scale <= kMaxPictureWidth)
    layout.columns = summary.grid->width;
  WriteSheet(tiles.Set(), layout, name, write);
}

ShowLayout ShowLayoutOf(const Options& options) {
  return {.columns = ColumnsOf(options), .numbers = options.numbers, .ascii = options.ascii};
}

std::optional<int> ShowColumnsForTerminal() {
  const std::optional<uint32_t> width = OutputTerminalWidth();
  // No width means no terminal, and the empty result leaves the column default to ColumnsOf.
  if (!width) return std::nullopt;
  return static_cast<int>(TilesAcross(*width));
}

}  // namespace quillo
