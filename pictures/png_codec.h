// The PNG codec behind one interface, one file per system: libspng on
// Linux (png_codec_spng.cc), the system's Windows Imaging Component on
// Windows (png_codec_wic.cc). Callers see ink bits, never the pixel formats.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "pictures/picture_io.h"

namespace quillo {

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
  // The tile count a sheet records (a "Tiles" text chunk before the image
  // data), so that reading it back leaves out the blank cells of its last row.
  std::optional<uint64_t> tile_count;
};

// Decodes the PNG read from `read`. `on_size` sees the header before any
// pixel is decoded and may end the run (Fail); once it has returned, the
// width is a multiple of 8 and `on_row` gets every pixel row from the top,
// as ink bits, width / 8 bytes, bit 7 leftmost (see ink.h for which pixel
// is ink). A damaged or cut-short file fails with a message naming `name`.
void DecodePng(const PictureRead& read, std::string_view name, bool invert,
               const std::function<void(const PngSize&)>& on_size,
               const std::function<void(std::span<const uint8_t> ink_row)>& on_row);

// Writes a 1-bit grey PNG of `size` (tile_count, when set, as its "Tiles"
// text chunk). `draw_row(y, row)` fills row y, width / 8 bytes, with a set
// bit for white.
void EncodePng(const PictureWrite& write, const PngSize& size,
               const std::function<void(uint32_t y, std::span<uint8_t> row)>& draw_row);

// The keyword of the text chunk that holds a sheet's tile count.
inline constexpr std::string_view kTileCountKeyword = "Tiles";

// The count in that chunk's text: decimal digits, else nothing (the chunk
// is then taken as absent).
inline std::optional<uint64_t> TileCountOfText(std::string_view text) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  uint64_t tiles = 0;
  for (const char digit : text) tiles = tiles * 10 + static_cast<uint64_t>(digit - '0');
  return tiles;
}

}  // namespace quillo
