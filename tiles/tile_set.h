// A whole set of tiles, for the work that needs every tile of an input at
// once: a sheet waits for them all, its size coming first in its file. The
// set is plain data, and what the work on a set finds stands beside its
// patterns in the same form: each distinct tile kept once with the map of
// the picture's cells, each tile's colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "tiles/tile_colour.h"
#include "tiles/tile_shape.h"

namespace quillo {

// Records of one size (a tile's rows, say), appended in order and kept in
// blocks that are never moved: memory grows with the records alone, and
// none is copied again once it is in.
class TileBlocks {
 public:
  explicit TileBlocks(size_t record_bytes) : record_bytes_(record_bytes) {}

  // Takes whole records, in order.
  void Add(std::span<const uint8_t> records);
  uint64_t Count() const { return count_; }
  // Record `number`, from 0.
  std::span<const uint8_t> At(uint64_t number) const {
    return {blocks_[number / kBlockRecords].data() + number % kBlockRecords * record_bytes_, record_bytes_};
  }

 private:
  static constexpr uint64_t kBlockRecords = 8192;

  size_t record_bytes_;
  uint64_t count_ = 0;
  std::vector<std::vector<uint8_t>> blocks_;
};

struct TileSet {
  explicit TileSet(const TileShape& tile_shape = kTileShape, std::optional<ColourMachine> colour = {})
      : shape(tile_shape),
        patterns(shape.Bytes()),
        machine(colour),
        colours(colour ? ColourBytesOf(*colour) : 1) {}

  // Appends tiles in colour: their patterns, and their colours when the
  // set has a machine.
  void Add(std::span<const ColourTile> tiles);

  TileShape shape;
  TileBlocks patterns;  // each tile's rows, in the input's order
  // Each tile's colour data (ColourBytesOf its machine), when it has one.
  std::optional<ColourMachine> machine;
  TileBlocks colours;
};

// The patterns of `tiles`, their rows one tile after another: tiles in
// colour for a reader of patterns alone.
std::vector<TileRow> PatternsOf(std::span<const ColourTile> tiles);

// Takes tiles in colour (or tiles with no colours, their colour data 0),
// in order.
using OnColourTiles = std::function<void(std::span<const ColourTile> tiles)>;

// The distinct tiles of a set, each kept once in the order it first comes,
// its pattern and colours together deciding which are the same. A map
// entry names one in 16 bits, so at most kMostDistinct are kept.
class DistinctTiles {
 public:
  static constexpr uint32_t kMostDistinct = 65536;

  // The number of `tile`: the one the same tile was given when it first
  // came, else the next (Count() before the call); none for a new tile
  // when kMostDistinct are kept.
  std::optional<uint32_t> Add(const ColourTile& tile);
  uint32_t Count() const { return static_cast<uint32_t>(tiles_.size()); }
  const std::vector<ColourTile>& Tiles() const { return tiles_; }

 private:
  void Grow();

  std::vector<ColourTile> tiles_;
  // Open addressing on a hash of the tile: each slot a tile's number + 1, 0
  // for none; at most half full.
  std::vector<uint32_t> slots_ = std::vector<uint32_t>(1024);
};

// Where a picture's cells lie: its size in cells, and the block whose
// cells are taken together (--block), in cells.
struct CellGrid {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t block_width = 1;
  uint32_t block_height = 1;
  uint64_t Cells() const { return uint64_t{width} * height; }
};

// The cell, counted in reading order, of the tile at `place` in the order
// the grid's blocks give its tiles (block after block, each block's tiles
// in reading order).
uint64_t CellOfTile(const CellGrid& grid, uint64_t place);

// A picture's map: for each cell, in reading order, the number of its tile
// among the distinct ones.
struct TileMap {
  uint32_t width = 0;  // in cells
  uint32_t height = 0;
  std::vector<uint16_t> entries;
};

// The most cells a map holds: as many as the largest picture has.
inline constexpr uint64_t kMostMapCells = uint64_t{1} << 20;

// The bytes of an entry of a map of `tiles` distinct tiles: 1 up to 256
// tiles, else 2, low byte first.
inline size_t MapEntryBytes(uint64_t tiles) { return tiles <= 256 ? 1 : 2; }
std::vector<uint8_t> MapBytes(const TileMap& map, uint64_t tiles);

}  // namespace quillo
