#include "compressor/scanner.h"

#include <algorithm>

#include "common/files.h"
#include "common/ordered_worker.h"

namespace quillo {

std::vector<TileRow> FindTileRows(std::string_view bytes, size_t block) {
  std::vector<TileRow> rows;
  // No larger buffer than the blocks need: tests and fuzzers call this for
  // many small texts.
  RowScanner scanner(std::clamp<size_t>(std::min(block, bytes.size()), 1, RowScanner::kBlockSize));
  block = scanner.BlockCapacity();
  for (size_t done = 0; done < bytes.size();) {
    size_t n = std::min(block, bytes.size() - done);
    std::memcpy(scanner.BlockSpace(), bytes.data() + done, n);
    scanner.ScanFilled(n, [&](TileRow row) { rows.push_back(row); });
    done += n;
  }
  return rows;
}

namespace {

// Tiles found by the scan, waiting for the encoder: each row in byte i of
// its tile's word.
using TileBatch = std::vector<uint64_t>;
constexpr size_t kBatchTiles = 1 << 14;

}  // namespace

void ScanSource(InputFile& input, BitStream& stream, TileStats& stats) {
  RowScanner scanner;
  // On a dense source the scan and the encoder take about the same time, so
  // the encoder works on batches of tiles beside the scan.
  OrderedWorker<TileBatch> encoder([&](TileBatch& batch) {
    for (uint64_t tile : batch) CompressTileRows(tile, stream, stats);
  });
  TileBatch batch = encoder.Spare();
  batch.reserve(kBatchTiles);
  // The current tile as one word, row i in byte i.
  uint64_t tile = 0;
  int row_index = 0;
  auto on_row = [&](TileRow row) {
    tile |= uint64_t{row} << (8 * row_index);
    if (++row_index == 8) {
      ++stats.tiles;
      row_index = 0;
      batch.push_back(tile);
      tile = 0;
      if (batch.size() == kBatchTiles) {
        encoder.Push(std::move(batch));
        batch = encoder.Spare();
        batch.reserve(kBatchTiles);
      }
    }
  };
  for (;;) {
    size_t got = input.Read(scanner.BlockSpace(), scanner.BlockCapacity());
    if (got == 0) break;  // an unfinished candidate at the end is no row
    scanner.ScanFilled(got, on_row);
  }
  if (!batch.empty()) encoder.Push(std::move(batch));
  encoder.Finish();
}

}  // namespace quillo
