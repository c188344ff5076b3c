/*
 * Searches an input for tile rows chunk by chunk. FindTileRows walks a text in memory with one
 * reused chunk, carrying the scan position and the last bytes over each edge; the ScanSource
 * overloads settle the worker count and pass their reader to the chunk pipeline along with the
 * stream and counts.
 */
#include "compressor/scanner.h"

#include <algorithm>
#include <array>
#include <optional>

#include "compressor/chunk_pipeline.h"
#include "compressor/scan_chunk.h"
#include "platform/files.h"
#include "platform/process.h"

namespace quillo {

std::vector<TileRow> FindTileRows(std::string_view bytes, size_t chunk_size, RangeScanner scanner) {
  std::vector<TileRow> rows;
  // No larger chunk than the input needs: tests and fuzzers call this for
  // many small texts.
  Chunk chunk(std::clamp<size_t>(std::min(chunk_size, bytes.size()), 1, size_t{1} << 20));
  size_t done = 0;
  const ReadBytes read = [&](uint8_t* buffer, size_t size) {
    const size_t n = std::min(size, bytes.size() - done);
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(done), n, buffer);
    done += n;
    return n;
  };
  std::array<uint8_t, kLeadIn> lead_in{};
  bool ended = false;
  size_t entry = kFirstEntry;
  for (;;) {
    chunk.Fill(lead_in, read, ended);
    chunk.Guess(scanner);
    // Positions count from the lead-in: with 64 bytes in the chunk the limit is 71, so a row at 70
    // makes the scan go on at 80, which is 16 in the next chunk.
    entry = chunk.Settle(entry, lead_in, false, scanner);
    lead_in = chunk.Tail();
    rows.insert(rows.end(), chunk.Rows(), chunk.Rows() + chunk.RowCount());
    // The empty chunk must be scanned before returning: a row ending on the input's last byte is
    // found only there.
    if (chunk.Last()) return rows;
  }
}

void ScanSource(const ReadBytes& read, BitStream& stream, TileStats& stats, const ScanOptions& options) {
  int workers = options.workers;
  // Zero or less means one worker per usable processor, within 1 to kMostWorkers.
  if (workers <= 0) workers = std::clamp(UsableProcessors(), 1, kMostWorkers);
  RunChunkPipeline({.next = &read}, stream, stats, options, workers,
                   options.on_tiles ? &options.on_tiles : nullptr);
}

void ScanSource(const ReadBytesAt& read_at, uint64_t length, BitStream& stream, TileStats& stats,
                const ScanOptions& options) {
  int workers = options.workers;
  if (workers <= 0) workers = std::clamp(UsableProcessors(), 1, kMostWorkers);
  RunChunkPipeline({.at = &read_at, .length = length}, stream, stats, options, workers,
                   options.on_tiles ? &options.on_tiles : nullptr);
}

void ScanSource(InputFile& input, BitStream& stream, TileStats& stats, const ScanOptions& options) {
  // The length is taken once, so bytes appended during the scan are left out.
  if (const std::optional<int64_t> length = input.Length()) {
    ScanSource([&](uint8_t* buffer, size_t size,
                   uint64_t offset) { return input.ReadAt(buffer, size, static_cast<int64_t>(offset)); },
               static_cast<uint64_t>(*length), stream, stats, options);
    return;
  }
  ScanSource([&](uint8_t* buffer, size_t size) { return input.Read(buffer, size); }, stream, stats, options);
}

}  // namespace quillo
