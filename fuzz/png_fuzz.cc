// Arbitrary bytes as a PNG picture: reading must never crash, and a picture
// it accepts gives whole tiles, no more than its cells, in bands that each
// hold a whole number of tiles. Two inputs in three are read in colour, the
// Spectrum's or the MSX's: each tile must draw back to pixels that give the
// same tile.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pictures/colour_pictures.h"
#include "pictures/pictures.h"
#include "platform/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo;
  // The input's length picks the read size, the block, the threshold and
  // the gaps, so that chunk edges fall anywhere and every block shape and
  // a few layouts of gaps are tried.
  const size_t step = 1 + size % 61;
  const BlockSize block{8 * (1 + static_cast<uint32_t>(size % 3)),
                        8 * (1 + static_cast<uint32_t>(size / 3 % 3))};
  const TileGaps gaps{static_cast<uint32_t>(size / 11 % 3), static_cast<uint32_t>(size / 13 % 3)};
  size_t offset = 0;
  const ReadBytes read = [&](uint8_t* buffer, size_t wanted) {
    const size_t count = std::min({wanted, step, size - offset});
    std::memcpy(buffer, data + offset, count);
    offset += count;
    return count;
  };
  uint64_t tiles = 0;
  try {
    if (size % 3 != 0) {
      const ColourMachine machine = size % 3 == 1 ? ColourMachine::kZxSpectrum : ColourMachine::kMsx;
      ReadPngColourTiles(read, "fuzz.png", {.block = block, .gaps = gaps}, machine,
                         [&](std::span<const ColourTile> some) {
                           if (some.empty()) std::abort();
                           // Each tile draws back to pixels that give the same tile again.
                           for (const ColourTile& tile : some) {
                             const ColourCell again = ColourCellOf(machine, ColourNumbersOf(machine, tile));
                             if (again.faults != 0 || !(again.tile == tile)) std::abort();
                           }
                           tiles += some.size();
                         });
      if (tiles * kTileBytes * kTileBytes > kMaxPicturePixels) std::abort();
      return 0;
    }
    ReadPngTiles(read, "fuzz.png",
                 {.invert = (size % 2) != 0,
                  .threshold = static_cast<uint32_t>(size / 7 % 101),
                  .block = block,
                  .gaps = gaps},
                 [&](std::span<const uint8_t> some) {
                   if (some.empty() || some.size() % kTileBytes != 0) std::abort();
                   tiles += some.size() / kTileBytes;
                 });
    if (tiles * kTileBytes * kTileBytes > kMaxPicturePixels) std::abort();
  } catch (const RunFailure& failure) {
    if (failure.failure == Failure::kBadInput && failure.message.empty()) std::abort();
  }
  return 0;
}
