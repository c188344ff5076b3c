#include "quillo/picture_input.h"

#include "common/terminal.h"
#include "pictures/pictures.h"
#include "pictures/show.h"
#include "quillo/picture_output.h"
#include "quillo/tile_input.h"

namespace quillo {

bool IsPngSignature(std::string_view start) { return StartsLikePng(start); }

int64_t ReadPictureTiles(InputCursor& cursor, std::string_view name, const Options& options,
                         const OnTiles& on_tiles) {
  const PictureReading reading{
      .invert = options.invert,
      .block = {static_cast<uint32_t>(options.block_width), static_cast<uint32_t>(options.block_height)}};
  int64_t tiles = 0;
  ReadPngTiles([&](char* buffer, size_t size) { return cursor.Read(buffer, size); }, name, reading,
               [&](std::span<const uint8_t> rows) {
                 tiles += static_cast<int64_t>(rows.size() / kTileBytes);
                 on_tiles(rows);
               });
  return tiles;
}

void WritePicture(const Options& options, std::span<const uint8_t> tiles, std::string_view name,
                  const WriteBytes& write) {
  constexpr uint32_t kDefaultColumns = 16;
  const auto columns = static_cast<uint32_t>(options.columns.value_or(kDefaultColumns));
  if (options.verb == Verb::kPng) {
    WriteSheet(tiles, {.columns = columns, .scale = static_cast<uint32_t>(options.scale)}, name, write);
    return;
  }
  TileShow show({.columns = columns, .numbers = options.numbers, .ascii = options.ascii}, write);
  show.Add(tiles);
  show.Finish();
}

std::optional<int> ShowColumnsForTerminal() {
  const std::optional<uint32_t> width = OutputTerminalWidth();
  if (!width) return std::nullopt;
  return static_cast<int>(TilesAcross(*width));
}

}  // namespace quillo
