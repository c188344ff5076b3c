/*
 * Reads a PNG's tiles, plain or coloured, and passes them straight on while counting them. The
 * picture reader reports the grid and tile count through a PictureCells that the caller owns, and
 * the callback looks at it when the first tiles arrive. The grid is thus in the summary before the
 * consumer sees a tile, while the total is stored only once reading has returned.
 */
#include "quillo/picture_input.h"

#include "pictures/colour_pictures.h"
#include "pictures/pictures.h"
#include "quillo/tile_input.h"

namespace quillo {
namespace {

PictureReading ReadingOf(const Options& options, PictureCells& cells) {
  // The result points at the caller's cells, so these must stay alive until the read is over.
  return {.invert = options.invert,
          .threshold = static_cast<uint32_t>(options.threshold),
          .block = {static_cast<uint32_t>(options.block_width), static_cast<uint32_t>(options.block_height)},
          .gaps = {static_cast<uint32_t>(options.spacing), static_cast<uint32_t>(options.margin)},
          .cells = &cells};
}

// The tiles are the picture's every cell: they lie on its grid.
void NoteCells(const PictureCells& cells, RunSummary& summary) {
  // With a grid of 12 cells, 12 tiles set the summary's grid and 11 leave it as it was. An empty
  // picture sets none.
  if (cells.tiles == cells.grid.Cells() && cells.tiles > 0) summary.grid = cells.grid;
}

}  // namespace

bool IsPngSignature(std::string_view start) { return StartsLikePng(start); }

void ReadPictureTiles(InputCursor& cursor, const Options& options, RunSummary& summary,
                      const OnTiles& on_tiles) {
  PictureCells cells;
  int64_t tiles = 0;
  summary.picture_note = ReadPngTiles(cursor.Sequential(), cursor.Input().name, ReadingOf(options, cells),
                                      [&](std::span<const uint8_t> rows) {
                                        if (tiles == 0) NoteCells(cells, summary);
                                        // The span counts bytes, so three tiles arrive as 3 *
                                        // kTileBytes and add 3.
                                        tiles += static_cast<int64_t>(rows.size() / kTileBytes);
                                        on_tiles(rows);
                                      });
  summary.stats.tiles = tiles;
}

void ReadPictureColourTiles(InputCursor& cursor, const Options& options, RunSummary& summary,
                            const OnColourTiles& on_tiles) {
  PictureCells cells;
  int64_t tiles = 0;
  ReadPngColourTiles(cursor.Sequential(), cursor.Input().name, ReadingOf(options, cells),
                     options.colour.value_or(ColourMachine::kZxSpectrum),
                     [&](std::span<const ColourTile> some) {
                       if (tiles == 0) NoteCells(cells, summary);
                       tiles += static_cast<int64_t>(some.size());
                       on_tiles(some);
                     });
  summary.stats.tiles = tiles;
}

}  // namespace quillo
