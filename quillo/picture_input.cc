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
      .threshold = static_cast<uint32_t>(options.threshold),
      .block = {static_cast<uint32_t>(options.block_width), static_cast<uint32_t>(options.block_height)}};
  int64_t tiles = 0;
  ReadPngTiles([&](char* buffer, size_t size) { return cursor.Read(buffer, size); }, name, reading,
               [&](std::span<const uint8_t> rows) {
                 tiles += static_cast<int64_t>(rows.size() / kTileBytes);
                 on_tiles(rows);
               });
  return tiles;
}

namespace {

constexpr uint32_t kDefaultColumns = 16;

uint32_t ColumnsOf(const Options& options) {
  return static_cast<uint32_t>(options.columns.value_or(kDefaultColumns));
}

}  // namespace

SheetLayout SheetLayoutOf(const Options& options) {
  return {.columns = ColumnsOf(options), .scale = static_cast<uint32_t>(options.scale)};
}

void WriteSheetPicture(const Options& options, const SheetTiles& tiles, std::string_view name,
                       const WriteBytes& write) {
  WriteSheet(tiles, SheetLayoutOf(options), name, write);
}

ShowLayout ShowLayoutOf(const Options& options) {
  return {.columns = ColumnsOf(options), .numbers = options.numbers, .ascii = options.ascii};
}

std::optional<int> ShowColumnsForTerminal() {
  const std::optional<uint32_t> width = OutputTerminalWidth();
  if (!width) return std::nullopt;
  return static_cast<int>(TilesAcross(*width));
}

}  // namespace quillo
