// The tile index (tiles/tile_format.h): built for a packed stream, and an
// index read back held against its stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillo {

// True for the spacings an index can have: 1, 2, 4, ..., 128 tiles.
bool IsIndexSpacing(int64_t spacing);

// Why an index cannot be built.
struct IndexRefusal {
  enum Kind {
    kSpacing,   // not one IsIndexSpacing takes
    kCutShort,  // the stream ends inside one of the tiles' codes
    kTooLong,   // the codes end past bit 65,535, which no entry reaches
  } kind;
  // In words, for the user: the spacing, or the tiles that could be
  // indexed ("too long to index: ..."); empty for kCutShort.
  std::string message;
};

// The index of the first `tile_count` tiles of `stream`, an entry every
// `spacing` tiles; none (an index is never empty) where it cannot be built,
// and `refusal`, when given, says why.
std::vector<uint8_t> BuildTileIndex(std::span<const uint8_t> stream, int64_t tile_count, int64_t spacing,
                                    IndexRefusal* refusal = nullptr);

// "too long to index: its N tiles take B bits and an index reaches bit
// 65535", for a stream of `tiles` tiles in `bits` bits.
std::string TooLongToIndex(int64_t tiles, int64_t bits);

// What is wrong with `index` as the index of the first `tile_count` tiles
// of `stream`: its first wrong byte or entry in words, or none when it is
// right.
std::optional<std::string> TileIndexFault(std::span<const uint8_t> stream, int64_t tile_count,
                                          std::span<const uint8_t> index);

}  // namespace quillo
