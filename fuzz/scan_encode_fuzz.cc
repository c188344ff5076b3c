// Arbitrary bytes as a tile source. The rows the scan finds, in the version
// and in chunks of the size the input picks, are the rows the plain
// byte-by-byte scan (testing/reference_scan.h) finds; every complete tile,
// encoded, decodes back to itself and to the class it was counted in.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "codec/bit_stream.h"
#include "codec/tile_decoder.h"
#include "codec/tile_encoder.h"
#include "compressor/scanner.h"
#include "testing/reference_scan.h"

namespace {

using namespace quillo;

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk size and the version of the scan.
  static const std::vector<NamedRangeScanner> scanners = RangeScanners();
  const size_t block = 1 + data[0] % 97;
  const RangeScanner scanner = scanners[data[0] / 97 % scanners.size()].scan;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<TileRow> rows = quillo::testing::ReferenceRows(bytes);
  Check(FindTileRows(bytes, block, scanner) == rows);

  // A tile takes at least 72 input bytes (eight rows of nine) and at most
  // kLongestTileBits < 72 bits, so fewer bits than input bytes: a buffer of
  // that size never spills, and the default 1 MiB, allocated and freed per
  // input, cost more than all the checks.
  BitStream stream({}, bytes.size() / 64 + 2);
  TileStats stats;
  std::vector<Tile> tiles;
  for (size_t first = 0; first + 8 <= rows.size(); first += 8) {
    Tile tile;
    for (size_t r = 0; r < 8; ++r) tile[r] = rows[first + r];
    tiles.push_back(tile);
    ++stats.tiles;
    const TileStats before = stats;
    const int64_t bits_before = stream.Size();
    CompressTile(tile, stream, stats);
    const TileClass tile_class = ClassifyTile(tile);
    Check(stats.classes[tile_class] == before.classes[tile_class] + 1);
    Check(stream.Size() - bits_before >= 17 && stream.Size() - bits_before <= kLongestTileBits);
  }
  int64_t counted = 0;
  for (int64_t n : stats.classes) counted += n;
  Check(counted == stats.tiles);

  stream.PadToByte();
  Check(stream.Size() % 8 == 0);
  std::vector<uint8_t> packed(static_cast<size_t>(stream.Size() / 8));
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = stream.Byte(static_cast<int64_t>(i));
  BitReader reader(packed);
  for (const Tile& tile : tiles) {
    const std::optional<DecodedTile> decoded = DecodeTile(reader);
    Check(decoded.has_value());
    Check(decoded->tile == tile);
    Check(decoded->tile_class == ClassifyTile(tile));
  }
  Check(reader.Left() < 8);  // only the filling is left
  return 0;
}
