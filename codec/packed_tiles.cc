#include "codec/packed_tiles.h"

#include <algorithm>
#include <span>
#include <vector>

#include "codec/tile_decoder.h"

namespace quillo {

bool DecodePackedTiles(int64_t tiles, int64_t bytes, const ReadStreamBytes& read, const OnTiles& on_tiles) {
  // The bytes are taken a chunk at a time; a tile whose code may run past
  // the chunk waits, with the bits before it dropped, for the next one. The
  // rows go out in blocks of 4096 tiles. A small stream takes buffers of its
  // own size.
  const size_t chunk = static_cast<size_t>(std::min<int64_t>(int64_t{1} << 16, bytes));
  const size_t block = static_cast<size_t>(std::min<int64_t>(4096, tiles));
  std::vector<uint8_t> buffer(chunk);
  std::vector<uint8_t> rows(kTileBytes * block);
  size_t filled = 0;
  size_t block_tiles = 0;
  int64_t start_bit = 0;
  int64_t tiles_left = tiles;
  int64_t bytes_left = bytes;
  while (true) {
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk - filled), bytes_left));
    read(buffer.data() + filled, wanted);
    filled += wanted;
    bytes_left -= static_cast<int64_t>(wanted);
    const bool data_done = bytes_left == 0;
    BitReader reader(std::span<const uint8_t>(buffer.data(), filled), start_bit);
    while (tiles_left > 0) {
      uint8_t* const out = rows.data() + kTileBytes * block_tiles;
      const size_t room = block - block_tiles;
      const size_t most = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(room), tiles_left));
      size_t count = DecodeTileRows(reader, most, out);
      if (count == 0) {
        // Near the end of the chunk: the plain decoder, which checks.
        if (!data_done && reader.Left() < kLongestCodeBits) break;
        auto tile = DecodeTile(reader);
        if (!tile) return false;
        std::copy(tile->tile.begin(), tile->tile.end(), out);
        count = 1;
      }
      block_tiles += count;
      tiles_left -= static_cast<int64_t>(count);
      if (block_tiles == block) {
        on_tiles(rows);
        block_tiles = 0;
      }
    }
    if (data_done) break;
    // Bytes past the last tile are still read, so that a source cut short
    // is seen as such.
    const int64_t used = tiles_left > 0 ? reader.Position() : reader.Size();
    const size_t dropped = static_cast<size_t>(used / 8);
    std::copy(buffer.begin() + static_cast<ptrdiff_t>(dropped),
              buffer.begin() + static_cast<ptrdiff_t>(filled), buffer.begin());
    filled -= dropped;
    start_bit = used % 8;
  }
  if (block_tiles > 0) on_tiles(std::span<const uint8_t>(rows.data(), kTileBytes * block_tiles));
  return true;
}

namespace {

// The buffer filled up from `read`, or to the stream's end; true at the end.
bool FillUp(const ReadSomeStreamBytes& read, std::vector<uint8_t>& buffer, size_t& filled) {
  while (filled < buffer.size()) {
    const size_t got = read(buffer.data() + filled, buffer.size() - filled);
    if (got == 0) return true;
    filled += got;
  }
  return false;
}

// Bits past the last tile that are the last byte's filling: fewer than 8,
// all 0.
bool IsFilling(const std::vector<uint8_t>& buffer, size_t filled, int64_t from_bit) {
  const int64_t left = static_cast<int64_t>(filled) * 8 - from_bit;
  if (left == 0) return true;
  return left < 8 && (buffer[filled - 1] & ((1u << left) - 1)) == 0;
}

}  // namespace

std::optional<int64_t> DecodeTilesToTheEnd(const ReadSomeStreamBytes& read, const OnTiles& on_tiles) {
  // As DecodePackedTiles, a chunk at a time, to wherever the bytes end.
  constexpr size_t kBlock = 4096;
  std::vector<uint8_t> buffer(size_t{1} << 16);
  std::vector<uint8_t> rows(kTileBytes * kBlock);
  size_t filled = 0;
  size_t block_tiles = 0;
  int64_t start_bit = 0;
  int64_t tiles = 0;
  for (;;) {
    const bool at_end = FillUp(read, buffer, filled);
    BitReader reader(std::span<const uint8_t>(buffer.data(), filled), start_bit);
    for (;;) {
      uint8_t* const out = rows.data() + kTileBytes * block_tiles;
      size_t count = DecodeTileRows(reader, kBlock - block_tiles, out);
      if (count == 0) {
        if (!at_end && reader.Left() < kLongestCodeBits) break;
        const int64_t before = reader.Position();
        auto tile = DecodeTile(reader);
        if (!tile) {
          if (!IsFilling(buffer, filled, before)) return std::nullopt;
          if (block_tiles > 0) on_tiles(std::span<const uint8_t>(rows.data(), kTileBytes * block_tiles));
          return tiles;
        }
        std::copy(tile->tile.begin(), tile->tile.end(), out);
        count = 1;
      }
      block_tiles += count;
      tiles += static_cast<int64_t>(count);
      if (block_tiles == kBlock) {
        on_tiles(rows);
        block_tiles = 0;
      }
    }
    const int64_t used = reader.Position();
    const size_t dropped = static_cast<size_t>(used / 8);
    std::copy(buffer.begin() + static_cast<ptrdiff_t>(dropped),
              buffer.begin() + static_cast<ptrdiff_t>(filled), buffer.begin());
    filled -= dropped;
    start_bit = used % 8;
  }
}

}  // namespace quillo
