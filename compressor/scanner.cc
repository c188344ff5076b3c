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
  Tile tile{};
  size_t row_index = 0;
  auto on_row = [&](TileRow row) {
    tile[row_index++] = row;
    if (row_index == tile.size()) {
      ++stats.tiles;
      row_index = 0;
      CompressTile(tile, stream, stats);
    }
  };
  for (;;) {
    size_t got = input.Read(scanner.BlockSpace(), scanner.BlockCapacity());
    if (got == 0) break;  // an unfinished candidate at the end is no row
    scanner.ScanFilled(got, on_row);
  }
}

}  // namespace quillo
