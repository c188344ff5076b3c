// Reading the tile code back (tiles/tile_format.h): each tile's code ends
// where its own bits say, so tiles are read one after another from the
// first bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tiles/tile_format.h"

namespace quillo {

// Bits of a byte sequence, the most significant bit of each byte first.
// Reads go through a 64-bit window loaded at the current position; bits
// past the end read as 0 in the window and are never taken.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes, int64_t start_bit = 0)
      : bytes_(bytes), position_(start_bit) {}

  // The next `count` bits (1 to 32) as a number, or none when fewer remain.
  std::optional<uint32_t> Take(int count) {
    if (count > Left()) return std::nullopt;
    uint32_t value = static_cast<uint32_t>(Window() >> (64 - count));
    position_ += count;
    return value;
  }
  // The next 64 bits from the position, the next bit as the top bit.
  uint64_t Window() const;
  void Skip(int64_t count) { position_ += count; }

  int64_t Position() const { return position_; }
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()) * 8; }
  int64_t Left() const { return Size() - position_; }
  const uint8_t* Data() const { return bytes_.data(); }

 private:
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
};

struct DecodedTile {
  Tile tile;
  TileClass tile_class;
};

// The next tile of the stream, or none when the stream ends inside its code
// (the reader's position is then unspecified). Any bits are a valid code up
// to the end of the stream, including codes the encoder would not choose.
std::optional<DecodedTile> DecodeTile(BitReader& reader);

// DecodeTileRows decodes only while the reader holds this many bits: no
// tile can then run past the end, nor any of its loads.
inline constexpr int64_t kFastDecodeBits = kLongestCodeBits + 64;

// The fast path of DecodeTile for a run of tiles: up to `most` tiles into
// `rows`, eight bytes a tile, while the reader holds kFastDecodeBits or
// more. Returns how many; the reader is left after the last, as DecodeTile
// leaves it. The few tiles at the end of a stream take DecodeTile.
size_t DecodeTileRows(BitReader& reader, size_t most, uint8_t* rows);

}  // namespace quillo
