/*
 * Gathers tiles and numbers the distinct ones, and works out where tiles lie in a picture and the
 * bytes of its map. DistinctTiles keeps tiles in order of arrival and a hash table of their
 * numbers beside them, so the numbering does not depend on the hash. TileSet passes patterns and
 * colours to two TileBlocks, which store them in blocks of fixed capacity.
 */
#include "tiles/tile_set.h"

#include <algorithm>
#include <cstring>

namespace quillo {
namespace {

uint64_t HashOf(const ColourTile& tile) {
  uint64_t pattern = 0;
  uint64_t colours = 0;
  std::memcpy(&pattern, tile.pattern.data(), sizeof pattern);
  std::memcpy(&colours, tile.colours.data(), sizeof colours);
  // The colours are multiplied before the XOR; otherwise each tile whose pattern equals its
  // colours would hash to 0.
  uint64_t hash = (pattern ^ (colours * 0x9E3779B97F4A7C15)) * 0xBF58476D1CE4E5B9;
  hash ^= hash >> 31;
  return hash * 0x94D049BB133111EB;
}

}  // namespace

std::optional<uint32_t> DistinctTiles::Add(const ColourTile& tile) {
  const size_t mask = slots_.size() - 1;
  // The walk ends because at least half the slots are empty.
  for (size_t slot = HashOf(tile) >> 40 & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = slots_[slot];
    if (held == 0) {
      // Checked only at an empty slot, so a tile already kept is still found when the set is full.
      if (tiles_.size() == kMostDistinct) return std::nullopt;
      tiles_.push_back(tile);
      slots_[slot] = static_cast<uint32_t>(tiles_.size());
      if (tiles_.size() * 2 > slots_.size()) Grow();
      return static_cast<uint32_t>(tiles_.size() - 1);
    }
    if (tiles_[held - 1] == tile) return held - 1;
  }
}

void DistinctTiles::Grow() {
  slots_.assign(slots_.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  // The tiles are known to differ, so a free slot is enough and nothing is compared.
  for (uint32_t number = 0; number < tiles_.size(); ++number) {
    size_t slot = HashOf(tiles_[number]) >> 40 & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = number + 1;
  }
}

void TileSet::Add(std::span<const ColourTile> tiles) {
  for (const ColourTile& tile : tiles) {
    patterns.Add(tile.pattern);
    if (machine) colours.Add(std::span(tile.colours).first(ColourBytesOf(*machine)));
  }
}

std::vector<TileRow> PatternsOf(std::span<const ColourTile> tiles) {
  std::vector<TileRow> rows(tiles.size() * kTileBytes);
  for (size_t i = 0; i < tiles.size(); ++i)
    std::memcpy(&rows[i * kTileBytes], tiles[i].pattern.data(), kTileBytes);
  return rows;
}

// Block sizes must not be 0, nor the grid narrower than a block. With width 4 and 2x2 blocks,
// place 5 is block 1, tile 1: row 0, column 3.
uint64_t CellOfTile(const CellGrid& grid, uint64_t place) {
  const uint64_t block_cells = uint64_t{grid.block_width} * grid.block_height;
  const uint64_t blocks_across = grid.width / grid.block_width;
  const uint64_t block = place / block_cells;
  const uint64_t in_block = place % block_cells;
  const uint64_t row = block / blocks_across * grid.block_height + in_block / grid.block_width;
  const uint64_t column = block % blocks_across * grid.block_width + in_block % grid.block_width;
  return row * grid.width + column;
}

std::vector<uint8_t> MapBytes(const TileMap& map, uint64_t tiles) {
  const size_t size = MapEntryBytes(tiles);
  std::vector<uint8_t> bytes;
  bytes.reserve(map.entries.size() * size);
  for (const uint16_t entry : map.entries) {
    bytes.push_back(static_cast<uint8_t>(entry));
    if (size == 2) bytes.push_back(static_cast<uint8_t>(entry >> 8));
  }
  return bytes;
}

void TileBlocks::Add(std::span<const uint8_t> records) {
  const uint64_t count = records.size() / record_bytes_;
  for (uint64_t done = 0; done < count;) {
    if (count_ % kBlockRecords == 0) blocks_.emplace_back().reserve(kBlockRecords * record_bytes_);
    // Fills the current block first: with 8190 records held, 5 more go in as 2 and then 3.
    const uint64_t take = std::min(count - done, kBlockRecords - count_ % kBlockRecords);
    const auto from = records.begin() + static_cast<ptrdiff_t>(done * record_bytes_);
    blocks_.back().insert(blocks_.back().end(), from, from + static_cast<ptrdiff_t>(take * record_bytes_));
    done += take;
    count_ += take;
  }
}

}  // namespace quillo
