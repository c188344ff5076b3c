// Reading the tile code back (the layout is described in
// compressor/tile_encoder.h): each tile's code ends where its own contents
// say, so tiles are read one after another from the first bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "compressor/tile_encoder.h"

namespace quillo {

// Bits of a byte sequence, the most significant bit of each byte first.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The next `count` bits (1 to 32) as a number, or none when fewer remain.
  std::optional<uint32_t> Take(int count);
  int64_t Position() const { return position_; }
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()) * 8; }

 private:
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
};

struct DecodedTile {
  Tile tile;
  TileClass tile_class;
};

// The next tile of the stream, or none when the stream ends inside its code.
std::optional<DecodedTile> DecodeTile(BitReader& reader);

}  // namespace quillo
