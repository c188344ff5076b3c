// Tiles with their colours (--colour) and each distinct tile once with the
// map of the picture's cells (--unique), for the forms that write them:
// pack's blocks beside the patterns' stream, tile source, binary tiles.
//
// Tile source (source --colour, --unique): the tiles as TALVEN lays them
// out, under NAME and with NAME_TILES after them, then the colours under
// NAME_COLOURS (an attribute a tile, or 8 colour bytes a tile) and the map
// under NAME_MAP_WIDTH, NAME_MAP_HEIGHT and NAME_MAP, their bytes as
// hexadecimal lines, which compress and the scan take for no rows; the
// marks after the header say what stands there (tiles/tile_text.h).
//
// Binary tiles (bin --colour): every tile's 8 rows, then every tile's
// colour data, the tiles in the same order: N x 8 bytes, then N x 1 (zx)
// or N x 8 (msx).
#pragma once

#include <string>

#include "codec/bit_stream.h"
#include "quillo/options.h"
#include "quillo/packed_output.h"
#include "quillo/quillo_run.h"
#include "tiles/tile_set.h"

namespace quillo {

class InputCursor;

// Each distinct tile once, numbered in the order it first comes, and the
// map of the cells the tiles came in: on the grid of the picture's cells
// where they lie on one (summary.grid), else one row of them.
class TileGathering {
 public:
  explicit TileGathering(std::string_view name) : name_(name) {}
  void Add(std::span<const ColourTile> tiles, const RunSummary& summary);
  // The map's size once every tile is in; counts its cells in `summary`.
  void Finish(RunSummary& summary);
  const DistinctTiles& Distinct() const { return distinct_; }
  const TileMap& Map() const { return map_; }

 private:
  std::string name_;
  DistinctTiles distinct_;
  TileMap map_;
  std::optional<CellGrid> grid_;
  uint64_t place_ = 0;
};

// What pack writes beside the patterns of tiles in colour, or of the
// distinct tiles: read with the tiles, its blocks added after theirs.
class PackedBeside {
 public:
  // Colour streams too large for memory wait in a scratch file `beside`
  // names (quillo_run.h).
  PackedBeside(const Options& options, const std::string& beside);
  // Reads the input's tiles, their patterns encoded into `stream`: each
  // distinct tile once with --unique (summary.stats then counts those),
  // else every tile.
  void Read(InputCursor& cursor, InputForm form, RunSummary& summary, BitStream& stream);
  // The colours' and the map's blocks, and the marks that say so.
  void AddBlocks(PackedData& data, RunSummary& summary);

 private:
  void Encode(const ColourTile& tile, BitStream& stream, TileStats& classes);

  const Options& options_;
  BitStream colour_stream_;   // the MSX's colour bytes, packed
  TileBlocks attributes_{1};  // the Spectrum's
  TileGathering gathering_;
  TileStats colour_classes_;
};

// source with --colour or --unique (or neither: TALVEN's layout alone).
void WriteTileSource(const Options& options, const InputBytes& input, InputCursor& cursor, InputForm form,
                     const WriteBytes& write, RunSummary& summary);

// bin --colour: the patterns, then the colours.
void WriteColourBinary(const Options& options, InputCursor& cursor, InputForm form, const WriteBytes& write,
                       RunSummary& summary);

// The name data is labelled with: --label's, else the default one.
std::string ArrayName(const Options& options);
// Labels are written where asked for, where the syntax needs one (C's
// array), and where blocks stand beside the tiles (colours, a map).
bool Labelled(const Options& options);

}  // namespace quillo
