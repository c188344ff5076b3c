// Arbitrary bytes as a compressed source: the decoder must never crash, and
// the tile source it writes when it accepts the input holds exactly the
// tiles the header states.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "decoder/decompress_run.h"
#include "platform/failure.h"

int DecompressFuzzOne(const uint8_t* data, size_t size) {
  using namespace quillo;
  // Short reads of a size the input's length picks put line ends and tile
  // codes across block edges.
  const size_t step = 1 + size % 23;
  size_t offset = 0;
  CompressedSource source([&](uint8_t* buffer, size_t wanted) {
    const size_t count = std::min({wanted, step, size - offset});
    std::memcpy(buffer, data + offset, count);
    offset += count;
    return count;
  });
  int64_t stated = 0;
  size_t output_bytes = 0;
  try {
    source.ReadHeader();
    stated = source.Tiles();
    TileSourceWriter writer(Syntax::kGnu, RowLayout::kTile,
                            [&](std::string_view lines) { output_bytes += lines.size(); });
    WriteTileSource(source, writer);
    writer.Finish();
    // The two header lines, then per tile its "; Tile N" line and eight row lines.
    size_t expected = std::strlen(";decompressed with Quillo Decompress\r\n") + NumberText(stated).size() + 9;
    for (int64_t t = 0; t < stated; ++t) expected += 8 + NumberText(t).size() + 8 * 29;
    if (output_bytes != expected) std::abort();
  } catch (const RunFailure&) {
  }
  if (offset > size) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return DecompressFuzzOne(data, size);
}
