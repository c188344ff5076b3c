// The tiles of a packed stream whatever holds its bytes: the data lines of
// a compressed source (compressed_source.h) or those of any syntax quillo
// reads. Decoded a chunk of bytes at a time, in fixed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "tiles/tile_format.h"

namespace quillo {

// Puts exactly `count` further bytes of the stream at `bytes`. Its own
// failure (a read error, a bad line) passes through to the caller.
using ReadStreamBytes = std::function<void(uint8_t* bytes, size_t count)>;

// Decodes `tiles` tiles from a stream of `bytes` bytes, all of which are
// read, and hands their rows over in blocks, in order. False where the
// bytes end inside a tile's code: the tiles of the last block are then
// not handed over.
bool DecodePackedTiles(int64_t tiles, int64_t bytes, const ReadStreamBytes& read, const OnTiles& on_tiles);

// Puts up to `most` further bytes of the stream at `bytes`; 0 at its end.
using ReadSomeStreamBytes = std::function<size_t(uint8_t* bytes, size_t most)>;

// Decodes a stream that holds no count (the packed bytes alone): its tiles
// run to where fewer bits are left than any code takes, which are then the
// last byte's filling of 0 bits. The tiles' count; none where what is left
// is more than that filling (a stream cut inside a tile), the tiles of the
// last block then not handed over.
std::optional<int64_t> DecodeTilesToTheEnd(const ReadSomeStreamBytes& read, const OnTiles& on_tiles);

}  // namespace quillo
