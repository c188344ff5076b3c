#include "pictures/colour_pictures.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pictures/colour_rows.h"
#include "pictures/png_codec.h"
#include "platform/failure.h"

namespace quillo {
namespace {

// Cuts strips of 8 rows of colour numbers into colour tiles, a band of
// blocks at a time, and hands them on in block order, up to the tile count
// the picture records; counts the cells its machine cannot show, each at
// its place in the picture, gaps and border counted (`gaps`).
class ColourCutter {
 public:
  ColourCutter(const PngSize& size, const PictureReading& reading, ColourMachine machine,
               const OnColourTiles& on_tiles)
      : width_(size.width),
        places_{.gaps = reading.gaps},
        across_(reading.block.width / kTileRowPixels),
        down_(reading.block.height / kTileBytes),
        machine_(machine),
        tiles_left_(size.tile_count.value_or(UINT64_MAX)),
        on_tiles_(on_tiles),
        band_(size_t{size.width / kTileRowPixels} * down_) {}

  // A row's colour numbers, a byte a pixel.
  void AddRow(std::span<const uint8_t> colours) {
    if (strip_.empty()) strip_.resize(size_t{width_} * kTileBytes);
    std::copy_n(colours.begin(), width_,
                strip_.begin() + static_cast<ptrdiff_t>(size_t{strip_rows_} * width_));
    if (++strip_rows_ < kTileBytes) return;
    strip_rows_ = 0;
    CutStrip(strip_.data());
  }

  // 8 rows of colour numbers, width bytes each, the next in the picture.
  void CutStrip(const uint8_t* strip) {
    const uint32_t block_cells = across_ * down_;
    for (uint32_t x = 0; x < width_ / kTileRowPixels; ++x) {
      TileColours pixels;
      for (size_t row = 0; row < kTileBytes; ++row)
        std::memcpy(&pixels[row * kTileRowPixels], strip + row * width_ + size_t{x} * kTileRowPixels,
                    kTileRowPixels);
      const ColourCell cell = ColourCellOf(machine_, pixels);
      AddColourFaults(faults_, places_.Left(x), places_.Top(cells_down_), cell);
      band_[size_t{x / across_} * block_cells + size_t{band_strips_} * across_ + x % across_] = cell.tile;
    }
    ++cells_down_;
    if (++band_strips_ < down_) return;
    band_strips_ = 0;
    // From the first cell that fails on, nothing is handed on: the run ends.
    const size_t tiles = static_cast<size_t>(std::min<uint64_t>(band_.size(), tiles_left_));
    tiles_left_ -= tiles;
    if (faults_.count == 0 && tiles > 0) on_tiles_(std::span<const ColourTile>(band_.data(), tiles));
  }

  void Finish(std::string_view name) const {
    if (faults_.count == 0) return;
    throw ColourRefusal{
        {Failure::kBadInput, kOpInput, 0, std::string(name), ColourFaultsText(machine_, faults_)},
        *faults_.first};
  }

 private:
  uint32_t width_;
  TileGrid places_;  // where a cell's first pixel stands in the picture
  uint32_t across_;  // a block's cells across
  uint32_t down_;    // and down
  ColourMachine machine_;
  uint64_t tiles_left_;
  const OnColourTiles& on_tiles_;
  std::vector<uint8_t> strip_;
  uint32_t strip_rows_ = 0;
  std::vector<ColourTile> band_;
  uint32_t band_strips_ = 0;
  uint32_t cells_down_ = 0;  // the row of cells of the next strip
  ColourFaults faults_;
};

// The colours of an interlaced picture, whole, 4 bits a pixel: its rows
// come in seven passes, each filling some columns of some rows.
class ColourPicture {
 public:
  explicit ColourPicture(const PngSize& size)
      : width_(size.width), pixels_(size_t{size.width} * size.height), nibbles_((pixels_ + 1) / 2) {}

  void Place(const PixelRow& row, std::span<const uint8_t> colours) {
    size_t at = size_t{row.y} * width_ + row.first_x;
    for (uint32_t i = 0; i < row.pixels; ++i, at += row.x_step)
      nibbles_[at / 2] |= static_cast<uint8_t>((colours[i] & 15U) << (at % 2 == 0 ? 4 : 0));
  }

  void CutInto(ColourCutter& cutter) const {
    const size_t strip_pixels = size_t{width_} * kTileBytes;
    std::vector<uint8_t> strip(strip_pixels);
    for (size_t first = 0; first < pixels_; first += strip_pixels) {
      for (size_t i = 0; i < strip_pixels; ++i) {
        const size_t at = first + i;
        strip[i] = static_cast<uint8_t>(nibbles_[at / 2] >> (at % 2 == 0 ? 4 : 0) & 15U);
      }
      cutter.CutStrip(strip.data());
    }
  }

 private:
  uint32_t width_;
  size_t pixels_;
  std::vector<uint8_t> nibbles_;
};

[[noreturn]] void FailInterlacedTooLarge(const PngSize& size, std::string_view name) {
  FailWithMessage(std::to_string(size.width) + "x" + std::to_string(size.height) +
                      " pixels, interlaced; in colour an interlaced picture may have at most " +
                      std::to_string(kMaxInterlacedColourPixels) + " pixels (save it without interlacing)",
                  name);
}

}  // namespace

void ReadPngColourTiles(const ReadBytes& read, std::string_view name, const PictureReading& reading,
                        ColourMachine machine, const OnColourTiles& on_tiles) {
  std::optional<ColourCutter> cutter;
  std::optional<ColourRows> rows;
  std::optional<ColourPicture> picture;
  std::vector<uint8_t> colours;
  DecodeTilePixels(
      read, name, reading,
      [&](const PngSize& size) {
        if (size.in_passes && uint64_t{size.width} * size.height > kMaxInterlacedColourPixels)
          FailInterlacedTooLarge(size, name);
        cutter.emplace(size, reading, machine, on_tiles);
        if (size.in_passes) picture.emplace(size);
        colours.resize(size.width);
      },
      [&](const PixelFormat& format, const PixelRow& row) {
        if (!rows) rows.emplace(format, machine);
        if (!rows->Convert(row, colours))
          FailWithMessage("damaged PNG file (a palette index past the palette)", name);
        if (picture) {
          picture->Place(row, colours);
        } else {
          cutter->AddRow(colours);
        }
      });
  if (picture) picture->CutInto(*cutter);
  cutter->Finish(name);
}

void DrawColourSheetRow(const TileSet& tiles, const SheetRow& sheet_row, uint32_t scale,
                        std::span<uint8_t> row) {
  std::fill(row.begin(), row.end(), uint8_t{0});
  const ColourMachine machine = tiles.machine.value_or(ColourMachine::kZxSpectrum);
  const uint64_t count = tiles.patterns.Count();
  const uint32_t cell_width = static_cast<uint32_t>(kTileRowPixels) * scale;
  for (uint32_t column = 0; column < sheet_row.columns && sheet_row.first + column < count; ++column) {
    ColourTile tile;
    const auto pattern = tiles.patterns.At(sheet_row.first + column);
    const auto colours = tiles.colours.At(sheet_row.first + column);
    std::copy(pattern.begin(), pattern.end(), tile.pattern.begin());
    std::copy(colours.begin(), colours.end(), tile.colours.begin());
    const auto numbers = ColourRowOf(machine, tile, sheet_row.pixel_row);
    for (uint32_t x = 0; x < cell_width; ++x) {
      const size_t pixel = size_t{column} * cell_width + x;
      row[pixel / 2] |= static_cast<uint8_t>(numbers[x / scale] << (pixel % 2 == 0 ? 4 : 0));
    }
  }
}

}  // namespace quillo
