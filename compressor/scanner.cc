#include "compressor/scanner.h"

#include <algorithm>

#include "common/files.h"

namespace quillo {

std::vector<TileRow> FindTileRows(std::string_view bytes, size_t block) {
  std::vector<TileRow> rows;
  RowScanner scanner;
  block = std::clamp<size_t>(block, 1, scanner.BlockCapacity());
  for (size_t done = 0; done < bytes.size();) {
    size_t n = std::min(block, bytes.size() - done);
    std::memcpy(scanner.BlockSpace(), bytes.data() + done, n);
    scanner.ScanFilled(n, [&](TileRow row) { rows.push_back(row); });
    done += n;
  }
  return rows;
}

void ScanSource(InputFile& input, BitStream& stream, TileStats& stats) {
  RowScanner scanner;
  // The current tile as one word, row i in byte i.
  uint64_t tile = 0;
  int row_index = 0;
  auto on_row = [&](TileRow row) {
    tile |= uint64_t{row} << (8 * row_index);
    if (++row_index == 8) {
      ++stats.tiles;
      row_index = 0;
      CompressTileRows(tile, stream, stats);
      tile = 0;
    }
  };
  for (;;) {
    size_t got = input.Read(scanner.BlockSpace(), scanner.BlockCapacity());
    if (got == 0) break;  // an unfinished candidate at the end is no row
    scanner.ScanFilled(got, on_row);
  }
}

}  // namespace quillo
