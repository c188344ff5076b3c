// Pictures in a machine's colours (tiles/tile_colour.h): each cell read as
// a tile with its colour data, and tiles in colour drawn as a sheet.
//
// Reading: each pixel takes its nearest colour (colour_rows.h), and each
// cell, cut in the order pictures.h cuts them, becomes a colour tile by its
// machine's rules. A cell that breaks them is counted, with every other
// that does, and the run ends at the end of the picture naming the first
// and how many more (ColourFaultsText); from the first on no tile is handed
// on. Memory: a strip of 8 rows, a byte a pixel, and one band of blocks as
// colour tiles (16 bytes a cell); an interlaced picture's colours are held
// whole, 4 bits a pixel, so such a picture may have at most
// kMaxInterlacedColourPixels (8 MiB).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pictures/pictures.h"
#include "platform/failure.h"
#include "tiles/tile_colour.h"
#include "tiles/tile_set.h"

namespace quillo {

inline constexpr uint64_t kMaxInterlacedColourPixels = uint64_t{1} << 24;

// A picture refused for its colours: the failure as any other, and its
// first fault, whose place the web page marks on the picture.
struct ColourRefusal : RunFailure {
  PlacedColourFault first;
};

// Reads the PNG from `read` in `machine`'s colours and hands its cells on
// as colour tiles, a band at a time. Fails, naming `name`, as ReadPngTiles
// does, for an interlaced picture past kMaxInterlacedColourPixels, and for
// cells the machine cannot show.
void ReadPngColourTiles(const ReadBytes& read, std::string_view name, const PictureReading& reading,
                        ColourMachine machine, const OnColourTiles& on_tiles);

// A pixel row of a sheet: the tile of its first cell, the cells it has,
// and the row of their tiles it draws.
struct SheetRow {
  uint64_t first = 0;
  uint32_t columns = 0;
  uint32_t pixel_row = 0;
};

// Fills `row` (4-bit colour numbers, two pixels a byte, the first high)
// with a sheet's pixel row of `tiles` (a set with a machine), each pixel
// `scale` wide; cells past the last tile take colour 0.
void DrawColourSheetRow(const TileSet& tiles, const SheetRow& sheet_row, uint32_t scale,
                        std::span<uint8_t> row);

}  // namespace quillo
