// A whole set of tiles, for the work that needs every tile of an input at
// once: a sheet waits for them all, its size coming first in its file. The
// set is plain data, and what the work on a set finds stands beside its
// patterns in the same form: each distinct tile kept once with the map of
// the picture's cells, each tile's colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
  explicit TileSet(const TileShape& tile_shape = kTileShape) : shape(tile_shape), patterns(shape.Bytes()) {}

  TileShape shape;
  TileBlocks patterns;  // each tile's rows, in the input's order
};

}  // namespace quillo
