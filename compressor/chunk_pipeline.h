// The scan of a whole input in chunks, by a few workers side by side
// (scan_chunk.h is one chunk's part). Each chunk goes from its read through
// the scan to the encoding in one core's cache; the steps that need the
// input's order take the chunks one at a time.
#pragma once

#include <cstdint>

#include "codec/bit_stream.h"
#include "compressor/scanner.h"
#include "tiles/tile_format.h"

namespace quillo {

// Where the chunks come from: read one after another (a pipe, a terminal),
// or each at its place in an input of known length (a regular file).
struct ChunkSource {
  const ReadBytes* next = nullptr;
  const ReadBytesAt* at = nullptr;
  uint64_t length = 0;  // with `at`
};

// Runs the scan of `source` on `workers` threads, the caller's own among
// them: the tiles go into `stream` and `stats`, or, with `on_tiles`, their
// rows go to it in the input's order and `stream` is left alone.
void RunChunkPipeline(const ChunkSource& source, BitStream& stream, TileStats& stats,
                      const ScanOptions& options, int workers, const OnTiles* on_tiles = nullptr);

// The workers read side by side, so each added one helps until the steps
// in the input's order (settling, joining) keep them waiting: on a dense
// source that is at about eight. Each costs about 300 KiB of memory.
inline constexpr int kMostWorkers = 8;

}  // namespace quillo
