#include "quillo/picture_input.h"

#include "pictures/pictures.h"
#include "quillo/tile_input.h"

namespace quillo {

bool IsPngSignature(std::string_view start) { return StartsLikePng(start); }

int64_t ReadPictureTiles(InputCursor& cursor, std::string_view name, const Options& options,
                         std::string& note, const OnTiles& on_tiles) {
  const PictureReading reading{
      .invert = options.invert,
      .threshold = static_cast<uint32_t>(options.threshold),
      .block = {static_cast<uint32_t>(options.block_width), static_cast<uint32_t>(options.block_height)},
      .gaps = {static_cast<uint32_t>(options.spacing), static_cast<uint32_t>(options.margin)}};
  int64_t tiles = 0;
  note = ReadPngTiles([&](uint8_t* buffer, size_t size) { return cursor.Read(buffer, size); }, name, reading,
                      [&](std::span<const uint8_t> rows) {
                        tiles += static_cast<int64_t>(rows.size() / kTileBytes);
                        on_tiles(rows);
                      });
  return tiles;
}

}  // namespace quillo
