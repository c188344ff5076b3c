/*
 * Cuts decoded ink rows into tiles and draws tiles back as a sheet, leaving the PNG format to
 * DecodePng and EncodePng. On reading, the header callback checks the size and then builds the
 * cutter; the row callback feeds it, and a full band one block high goes to the caller as tiles.
 * On writing, the sheet's size is settled first and rows are drawn as the encoder asks for them.
 * The recorded tile count links the two, telling the reader where the real tiles end.
 */
#include "pictures/pictures.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "common/failure.h"
#include "pictures/png_codec.h"

namespace quillo {
namespace {

std::string SizeText(uint32_t width, uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

void CheckPictureSize(const PngSize& size, const BlockSize& block, std::string_view name) {
  const std::string pixels = SizeText(size.width, size.height) + " pixels; ";
  // Multiplied in 64 bits: in 32 bits, 65536x65536 would wrap to 0 and pass.
  if (uint64_t{size.width} * size.height > kMaxPicturePixels)
    FailWithMessage(pixels + "a picture may have at most " + std::to_string(kMaxPicturePixels) + " pixels",
                    name);
  if (size.width % kTilePixels != 0 || size.height % kTilePixels != 0)
    FailWithMessage(pixels + "width and height must be multiples of 8", name);
  if (size.width % block.width != 0 || size.height % block.height != 0)
    FailWithMessage(pixels + "width and height must be multiples of the " +
                        SizeText(block.width, block.height) + " block",
                    name);
  const uint64_t cells = uint64_t{size.width / kTilePixels} * (size.height / kTilePixels);
  // A count below the room is normal, as the last row may be part filled: 20 tiles on a 128x16
  // sheet use 20 of 32 cells.
  if (size.tile_count && *size.tile_count > cells)
    FailWithMessage(pixels + "the picture says it holds " + std::to_string(*size.tile_count) +
                        " tiles, but has room for " + std::to_string(cells),
                    name);
}

// Collects one band of ink rows, a block high, and hands on its tiles in
// block order, up to the tile count the picture records.
class TileCutter {
 public:
  // Without a recorded count the limit is UINT64_MAX, so every cell is handed on. `on_tiles` is
  // held by reference and must outlive the cutter.
  TileCutter(const PngSize& size, const BlockSize& block, const PictureTiles& on_tiles)
      : row_bytes_(size.width / kTilePixels),
        block_(block),
        tiles_left_(size.tile_count.value_or(UINT64_MAX)),
        on_tiles_(on_tiles),
        band_(size_t{row_bytes_} * block.height),
        tiles_(band_.size()) {}

  // Copies the row, since the decoder reuses its buffer. CheckPictureSize has made the height a
  // whole number of blocks, so the last row also completes the last band.
  void AddRow(std::span<const uint8_t> ink_row) {
    std::copy_n(ink_row.begin(), row_bytes_,
                band_.begin() + static_cast<ptrdiff_t>(size_t{rows_} * row_bytes_));
    if (++rows_ == block_.height) HandOnBand();
  }

 private:
  void HandOnBand() {
    rows_ = 0;
    const uint32_t block_columns = block_.width / kTilePixels;
    const uint32_t block_rows = block_.height / kTilePixels;
    size_t out = 0;
    // In a 32-pixel-wide picture with 16x16 blocks, row 3 of the second block's lower left tile
    // (block_x 2, tile_y 1, tile_x 0) is band_[(8 + 3) * 4 + 2], byte 46, and goes to tiles_[51].
    for (uint32_t block_x = 0; block_x < row_bytes_; block_x += block_columns)
      for (uint32_t tile_y = 0; tile_y < block_rows; ++tile_y)
        for (uint32_t tile_x = 0; tile_x < block_columns; ++tile_x)
          for (uint32_t row = 0; row < kTilePixels; ++row)
            tiles_[out++] = band_[(size_t{tile_y} * kTilePixels + row) * row_bytes_ + block_x + tile_x];
    // The count may end inside a band: of 20 tiles in rows of 16, the second band hands on 4 and
    // drops 12 blank cells.
    const size_t tiles = std::min<uint64_t>(out / kTileBytes, tiles_left_);
    tiles_left_ -= tiles;
    if (tiles > 0) on_tiles_(std::span<const uint8_t>(tiles_.data(), tiles * kTileBytes));
  }

  uint32_t row_bytes_;
  BlockSize block_;
  uint64_t tiles_left_;
  const PictureTiles& on_tiles_;
  // Declared after row_bytes_ and before tiles_, because members are initialised in this order and
  // each size is taken from the one before.
  std::vector<uint8_t> band_;
  std::vector<uint8_t> tiles_;
  uint32_t rows_ = 0;
};

}  // namespace

bool StartsLikePng(std::string_view first_bytes) { return first_bytes.starts_with(kPngSignature); }

std::optional<BlockSize> ParseBlockSize(std::string_view text) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  BlockSize block;
  // from_chars takes no sign or space for an unsigned value and reports overflow; comparing `end`
  // refuses trailing characters.
  const auto whole = [](std::string_view digits, uint32_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value > 0 &&
           value % kTilePixels == 0;
  };
  if (!whole(text.substr(0, x), block.width) || !whole(text.substr(x + 1), block.height)) return std::nullopt;
  return block;
}

void ReadPngTiles(const PictureRead& read, std::string_view name, const PictureReading& reading,
                  const PictureTiles& on_tiles) {
  // Empty until the header is known. DecodePng calls the size callback before any row, so the row
  // callback may use it unchecked.
  std::optional<TileCutter> cutter;
  DecodePng(
      read, name, reading.invert,
      [&](const PngSize& size) {
        // Must come before the cutter, which allocates its band from the header's width.
        CheckPictureSize(size, reading.block, name);
        cutter.emplace(size, reading.block, on_tiles);
      },
      [&](std::span<const uint8_t> ink_row) { cutter->AddRow(ink_row); });
}

void WriteSheet(std::span<const uint8_t> tiles, const SheetLayout& layout, std::string_view name,
                const PictureWrite& write) {
  const uint64_t count = tiles.size() / kTileBytes;
  if (count == 0) FailWithMessage("no tiles to draw", name);
  // Zero columns count as one, and three tiles at 16 columns give a sheet three wide.
  const uint32_t columns = static_cast<uint32_t>(std::min<uint64_t>(std::max(layout.columns, 1U), count));
  const uint64_t rows = (count + columns - 1) / columns;
  const uint64_t cell = uint64_t{kTilePixels} * layout.scale;
  const uint64_t width = columns * cell;
  const uint64_t height = rows * cell;
  if (width * height > kMaxPicturePixels)
    FailWithMessage("the sheet would be " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels; a picture may have at most " + std::to_string(kMaxPicturePixels) +
                        " pixels",
                    name);
  // A scaled sheet is for looking at: its cells are no longer the tiles, so
  // it records no count and reads back as every cell.
  const PngSize size{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                     layout.scale == 1 ? std::optional<uint64_t>(count) : std::nullopt};
  // At scale 2 a cell is 16 pixels, so y = 19 is tile row 1, pixel row 1, and x = 37 is the third
  // tile across, pixel 2.
  EncodePng(write, size, [&](uint32_t y, std::span<uint8_t> row) {
    std::fill(row.begin(), row.end(), uint8_t{0xFF});
    const uint64_t tile_row = y / cell;
    const uint32_t pixel_row = static_cast<uint32_t>(y % cell / layout.scale);
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t tile = tile_row * columns + x / cell;
      // Tile numbers rise with x, so the rest of the row is blank and stays white.
      if (tile >= count) break;
      const uint32_t pixel_x = static_cast<uint32_t>(x % cell / layout.scale);
      if (tiles[tile * kTileBytes + pixel_row] & (0x80U >> pixel_x))
        row[x / 8] &= static_cast<uint8_t>(~(0x80U >> (x % 8)));
    }
  });
}

}  // namespace quillo
