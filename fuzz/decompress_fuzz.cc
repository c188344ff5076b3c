// Arbitrary bytes as a compressed source: the decoder must never crash, and
// never hand over more tiles than the header states (exactly that many when
// it accepts the input).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/failure.h"
#include "decoder/decompress_run.h"

int DecompressFuzzOne(const uint8_t* data, size_t size) {
  using namespace quillo;
  // Short reads of a size the input's length picks put line ends and tile
  // codes across block edges.
  const size_t step = 1 + size % 23;
  size_t offset = 0;
  CompressedSource source([&](char* buffer, size_t wanted) {
    const size_t count = std::min({wanted, step, size - offset});
    std::memcpy(buffer, data + offset, count);
    offset += count;
    return count;
  });
  int64_t stated = 0, written = 0;
  size_t output_bytes = 0;
  TileSourceWriter writer([&](std::string_view lines) { output_bytes += lines.size(); });
  try {
    source.ReadHeader();
    stated = source.Tiles();
    writer.Header(stated);
    source.DecodeTiles([&](const Tile& tile) {
      if (++written > stated) std::abort();
      writer.Add(tile);
    });
    writer.Finish();
    if (written != stated) std::abort();
  } catch (const RunFailure&) {
    if (written > stated) std::abort();
  }
  if (offset > size) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return DecompressFuzzOne(data, size); }
