// The PNG codec behind one interface, one file per system: libspng on
// Linux (png_codec_spng.cc), the system's Windows Imaging Component on
// Windows (png_codec_wic.cc). Rows are handed on in the picture's own
// format (pixel_format.h), which every caller turns into what it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "pictures/picture_io.h"
#include "pictures/pixel_format.h"
#include "platform/failure.h"
#include "tiles/tile_colour.h"

namespace quillo {

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
  // The tile count a sheet records (a "Tiles" text chunk before the image
  // data), so that reading it back leaves out the blank cells of its last row.
  std::optional<uint64_t> tile_count;
  // The rows come a pass at a time, as an interlaced file holds them
  // (PixelRow), not whole from the top.
  bool in_passes = false;
};

// Decodes the PNG read from `read`. `on_size` sees the header before any
// pixel is decoded and may end the run (Fail); `on_row` then gets every row
// in the pixels' format, which is the same for every row (a pass's part of
// a row, when in_passes). A damaged or cut-short file fails with a message
// naming `name`.
void DecodePng(const ReadBytes& read, std::string_view name,
               const std::function<void(const PngSize&)>& on_size,
               const std::function<void(const PixelFormat&, const PixelRow&)>& on_row);

// Writes a PNG of `size` (tile_count, when set, as its "Tiles" text chunk).
// Without `palette`, 1-bit grey: `draw_row(y, row)` fills row y, width / 8
// bytes, with a set bit for white. With it, 4-bit indices into its 16
// colours, (width + 1) / 2 bytes a row, the first pixel in the high four
// bits, and a tRNS chunk for the colours that are clear (the MSX's 0).
void EncodePng(const WriteBytes& write, const PngSize& size, const MachinePalette* palette,
               const std::function<void(uint32_t y, std::span<uint8_t> row)>& draw_row);

// The keyword of the text chunk that holds a sheet's tile count.
inline constexpr std::string_view kTileCountKeyword = "Tiles";

// The count in that chunk's text, decimal digits and nothing else; a chunk
// that holds anything else is a damaged file, as a palette index past the
// palette is: refused, not guessed at.
inline uint64_t TileCountOfText(std::string_view text, std::string_view name) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string_view::npos)
    FailWithMessage("damaged PNG file (its Tiles text chunk holds no tile count)", name);
  uint64_t tiles = 0;
  for (const char digit : text) tiles = tiles * 10 + static_cast<uint64_t>(digit - '0');
  return tiles;
}

}  // namespace quillo
