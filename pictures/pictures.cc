#include "pictures/pictures.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pictures/colour_pictures.h"
#include "pictures/gap_hint.h"
#include "pictures/ink.h"
#include "pictures/png_codec.h"
#include "pictures/tile_grid.h"
#include "platform/failure.h"

namespace quillo {
namespace {

std::string SizeText(uint32_t width, uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// "8" for square tiles, as their sides are said; "8x16" for others.
std::string SidesText(const TileShape& tile) {
  return tile.width == tile.height ? std::to_string(tile.width) : SizeText(tile.width, tile.height);
}

// The limits, checked before anything else of a picture.
void CheckPictureLimits(const PngSize& size, std::string_view name) {
  const std::string pixels = SizeText(size.width, size.height) + " pixels; ";
  if (uint64_t{size.width} * size.height > kMaxPicturePixels)
    FailWithMessage(pixels + "a picture may have at most " + std::to_string(kMaxPicturePixels) + " pixels",
                    name);
  if (size.width > kMaxPictureWidth)
    FailWithMessage(pixels + "a picture may be at most " + std::to_string(kMaxPictureWidth) + " pixels wide",
                    name);
}

// Why a picture of `size` is no whole number of tiles, or of blocks, laid
// out as `reading` says (`grid`, where its tiles fit); nothing when it is.
std::string SizeRefusal(const PngSize& size, const std::optional<TileGrid>& grid,
                        const PictureReading& reading) {
  const std::string pixels = SizeText(size.width, size.height) + " pixels; ";
  const bool gapless = reading.gaps == TileGaps{};
  if (!grid) {
    return pixels + (gapless ? "width and height must be multiples of " + SidesText(reading.tile)
                             : GridSizeRule(reading.tile, reading.gaps));
  }
  const BlockSize& block = reading.block;
  if (grid->TilesWidth() % block.width == 0 && grid->TilesHeight() % block.height == 0) return "";
  const std::string blocks = SizeText(block.width, block.height);
  if (gapless) return pixels + "width and height must be multiples of the " + blocks + " block";
  return pixels + "its " + SizeText(grid->columns, grid->rows) + " tiles make no whole number of " + blocks +
         " blocks";
}

void CheckTileCount(const PngSize& size, const TileGrid& grid, std::string_view name) {
  const uint64_t cells = uint64_t{grid.columns} * grid.rows;
  if (size.tile_count && *size.tile_count > cells)
    FailWithMessage(SizeText(size.width, size.height) + " pixels; the picture says it holds " +
                        std::to_string(*size.tile_count) + " tiles, but has room for " +
                        std::to_string(cells),
                    name);
}

// Where the picture's cells lie and how many tiles it gives, for a
// reading that asks (PictureReading::cells).
void FillCells(const PngSize& size, const TileGrid& grid, const PictureReading& reading) {
  if (reading.cells == nullptr) return;
  reading.cells->grid = {grid.columns, grid.rows, reading.block.width / reading.tile.width,
                         reading.block.height / reading.tile.height};
  reading.cells->tiles = size.tile_count.value_or(uint64_t{grid.columns} * grid.rows);
}

// Cuts bands of ink rows, a block high, into tiles in block order, up to
// the tile count the picture records, and hands them on a few blocks at a
// time. The rows are gathered one by one (AddRow), or a band stands whole
// in a picture held already (CutBand).
class TileCutter {
 public:
  // Tiles of `tile`'s shape, a byte a row: one byte of a packed row wide.
  TileCutter(const PngSize& size, const BlockSize& block, const TileShape& tile, const PictureTiles& on_tiles)
      : row_bytes_(size.width / kPixelsAByte),
        block_(block),
        tile_(tile),
        tiles_left_(size.tile_count.value_or(UINT64_MAX)),
        on_tiles_(on_tiles),
        tiles_(std::max<size_t>(kHandOnBytes, size_t{block.width} * block.height / kPixelsAByte)) {}

  void AddRow(std::span<const uint8_t> ink_row) {
    if (band_.empty()) band_.resize(size_t{row_bytes_} * block_.height);
    std::copy_n(ink_row.begin(), row_bytes_,
                band_.begin() + static_cast<ptrdiff_t>(size_t{rows_} * row_bytes_));
    if (++rows_ == block_.height) {
      rows_ = 0;
      CutBand(band_.data());
    }
  }

  // `band`: block height rows of width / 8 bytes.
  void CutBand(const uint8_t* band) {
    const uint32_t block_columns = block_.width / tile_.width;
    const uint32_t block_rows = block_.height / tile_.height;
    const size_t tile_bytes = tile_.Bytes();
    const size_t block_bytes = size_t{block_columns} * block_rows * tile_bytes;
    size_t out = 0;
    for (uint32_t block_x = 0; block_x < row_bytes_; block_x += block_columns) {
      if (out + block_bytes > tiles_.size()) out = HandOn(out);
      for (uint32_t tile_y = 0; tile_y < block_rows; ++tile_y) {
        const uint8_t* rows = band + size_t{tile_y} * tile_.height * row_bytes_ + block_x;
        for (uint32_t tile_x = 0; tile_x < block_columns; ++tile_x, out += tile_bytes) {
          uint8_t* tile = tiles_.data() + out;
          for (uint32_t row = 0; row < tile_.height; ++row)
            tile[row] = rows[size_t{row} * row_bytes_ + tile_x];
        }
      }
    }
    HandOn(out);
  }

 private:
  static constexpr size_t kHandOnBytes = size_t{64} * 1024;

  // Hands on the first `bytes` of tiles_; returns where the next tiles go.
  size_t HandOn(size_t bytes) {
    const size_t tiles = std::min<uint64_t>(bytes / tile_.Bytes(), tiles_left_);
    tiles_left_ -= tiles;
    if (tiles > 0) on_tiles_(std::span<const uint8_t>(tiles_.data(), tiles * tile_.Bytes()));
    return 0;
  }

  uint32_t row_bytes_;
  BlockSize block_;
  TileShape tile_;
  uint64_t tiles_left_;
  const PictureTiles& on_tiles_;
  // Declared after row_bytes_ and before tiles_, because members are initialised in this order and
  // each size is taken from the one before.
  std::vector<uint8_t> band_;
  std::vector<uint8_t> tiles_;
  uint32_t rows_ = 0;
};

// The ink of an interlaced picture, whole: its rows come in seven passes,
// each filling some columns of some rows.
class InkPicture {
 public:
  InkPicture(const PngSize& size)
      : row_bytes_(size.width / kPixelsAByte), ink_(size_t{row_bytes_} * size.height) {}

  // `pass_ink`: the ink of a pass's row, its pixels packed.
  void Place(const PixelRow& row, std::span<const uint8_t> pass_ink) {
    uint8_t* target = ink_.data() + size_t{row.y} * row_bytes_;
    for (uint32_t i = 0, x = row.first_x; i < row.pixels; ++i, x += row.x_step) {
      if ((pass_ink[i / 8] & (0x80U >> (i % 8))) != 0)
        target[x / 8] |= static_cast<uint8_t>(0x80U >> (x % 8));
    }
  }

  void CutInto(TileCutter& cutter, uint32_t block_height) const {
    const size_t band_bytes = size_t{row_bytes_} * block_height;
    for (size_t at = 0; at < ink_.size(); at += band_bytes) cutter.CutBand(ink_.data() + at);
  }

 private:
  uint32_t row_bytes_;
  std::vector<uint8_t> ink_;
};

}  // namespace

bool StartsLikePng(std::string_view first_bytes) { return first_bytes.starts_with(kPngSignature); }

void DecodeTilePixels(const ReadBytes& read, std::string_view name, const PictureReading& reading,
                      const std::function<void(const PngSize&)>& on_size,
                      const std::function<void(const PixelFormat&, const PixelRow&)>& on_row) {
  std::optional<GapCutter> cutter;
  // A picture refused for its size is looked at for a hint while some
  // layout of gaps could make whole tiles of it.
  std::optional<GapHint> hint;
  std::string refusal;
  const auto on_picture_size = [&](const PngSize& size) {
    CheckPictureLimits(size, name);
    const std::optional<TileGrid> grid = FitTileGrid(size.width, size.height, reading.tile, reading.gaps);
    refusal = SizeRefusal(size, grid, reading);
    if (!refusal.empty()) {
      hint.emplace(size.width, size.height, reading.tile, reading.block.width, reading.block.height,
                   reading.gaps);
      if (!hint->Open()) FailWithMessage(refusal, name);
      return;
    }
    CheckTileCount(size, *grid, name);
    FillCells(size, *grid, reading);
    cutter.emplace(*grid);
    on_size(PngSize{grid->TilesWidth(), grid->TilesHeight(), size.tile_count, size.in_passes});
  };
  const auto on_picture_row = [&](const PixelFormat& format, const PixelRow& row) {
    if (cutter) {
      cutter->Cut(format, row, on_row);
      return;
    }
    hint->Look(format, row);
    if (!hint->Open()) FailWithMessage(refusal, name);
  };
  try {
    DecodePng(read, name, on_picture_size, on_picture_row);
  } catch (const RunFailure& failure) {
    // What is said of a picture of a refused size is its size, whatever
    // else is wrong with the file after it.
    if (hint && failure.failure == Failure::kBadInput) FailWithMessage(refusal, name);
    throw;
  }
  if (hint) FailWithMessage(refusal + hint->Text(), name);
}

std::string ReadPngTiles(const ReadBytes& read, std::string_view name, const PictureReading& reading,
                         const PictureTiles& on_tiles) {
  const InkRule rule{reading.threshold, reading.invert};
  std::optional<TileCutter> cutter;
  std::optional<InkRows> ink_rows;
  std::optional<InkPicture> picture;
  std::vector<uint8_t> ink;
  // Until a pixel is ink, what the pixels are, for a note on why none is.
  bool inked = false;
  InkSurvey survey;
  uint64_t tile_bytes = 0;
  const PictureTiles counted = [&](std::span<const uint8_t> tiles) {
    tile_bytes += tiles.size();
    on_tiles(tiles);
  };
  DecodeTilePixels(
      read, name, reading,
      [&](const PngSize& size) {
        cutter.emplace(size, reading.block, reading.tile, counted);
        if (size.in_passes) picture.emplace(size);
        ink.resize(size.width / kPixelsAByte);
      },
      [&](const PixelFormat& format, const PixelRow& row) {
        if (!ink_rows) ink_rows.emplace(format, rule);
        const std::span<uint8_t> row_ink = std::span(ink).first((row.pixels + 7) / 8);
        if (!ink_rows->Convert(row, row_ink))
          FailWithMessage("damaged PNG file (a palette index past the palette)", name);
        if (!inked) {
          inked = std::any_of(row_ink.begin(), row_ink.end(), [](uint8_t byte) { return byte != 0; });
          if (!inked) survey.Add(format, row);
        }
        if (picture) {
          picture->Place(row, row_ink);
        } else {
          cutter->AddRow(row_ink);
        }
      });
  if (picture) picture->CutInto(*cutter, reading.block.height);
  return inked || tile_bytes == 0 ? std::string() : NoInkNote(survey, rule);
}

uint64_t SheetTileLimit(const SheetLayout& layout) {
  // A sheet is `columns` cells wide, fewer when there are fewer tiles, and
  // as many rows high as the tiles fill.
  const uint64_t scale = std::max(layout.scale, 1U);
  const uint64_t cells = kMaxPicturePixels / (layout.tile.width * scale * layout.tile.height * scale);
  const uint64_t columns = std::max(layout.columns, 1U);
  return cells <= columns ? cells : cells / columns * columns;
}

namespace {

[[noreturn]] void FailTooManyForASheet(const SheetLayout& layout, uint64_t limit, std::string_view name) {
  FailWithMessage("more than " + std::to_string(limit) + " tiles, the most a sheet holds at --columns " +
                      std::to_string(layout.columns) + " and --scale " + std::to_string(layout.scale) +
                      " (a picture may have at most " + std::to_string(kMaxPicturePixels) + " pixels)",
                  name);
}

}  // namespace

SheetTiles::SheetTiles(const SheetLayout& layout, std::string_view name, std::optional<ColourMachine> machine)
    : layout_(layout), limit_(SheetTileLimit(layout)), name_(name), set_(layout.tile, machine) {}

void SheetTiles::Add(std::span<const uint8_t> tiles) {
  const uint64_t count = tiles.size() / set_.shape.Bytes();
  if (count > limit_ - set_.patterns.Count()) FailTooManyForASheet(layout_, limit_, name_);
  set_.patterns.Add(tiles);
}

void SheetTiles::AddColour(std::span<const ColourTile> tiles) {
  if (tiles.size() > limit_ - set_.patterns.Count()) FailTooManyForASheet(layout_, limit_, name_);
  set_.Add(tiles);
}

void WriteSheet(const TileSet& tiles, const SheetLayout& layout, std::string_view name,
                const WriteBytes& write) {
  const uint64_t count = tiles.patterns.Count();
  if (count == 0) FailWithMessage("no tiles to draw", name);
  const uint64_t limit = SheetTileLimit(layout);
  if (count > limit) FailTooManyForASheet(layout, limit, name);
  const uint32_t columns = static_cast<uint32_t>(std::min<uint64_t>(std::max(layout.columns, 1U), count));
  const uint64_t rows = (count + columns - 1) / columns;
  // A cell is a tile, a byte of each row at scale 1.
  const uint32_t cell_width = layout.tile.width * layout.scale;
  const uint32_t cell_height = layout.tile.height * layout.scale;
  // A scaled sheet is for looking at: its cells are no longer the tiles, so
  // it records no count and reads back as every cell.
  const PngSize size{columns * cell_width, static_cast<uint32_t>(rows * cell_height),
                     layout.scale == 1 ? std::optional<uint64_t>(count) : std::nullopt};
  if (tiles.machine) {
    EncodePng(write, size, &PaletteOf(*tiles.machine), [&](uint32_t y, std::span<uint8_t> row) {
      DrawColourSheetRow(tiles,
                         {uint64_t{y / cell_height} * columns, columns, y % cell_height / layout.scale},
                         layout.scale, row);
    });
    return;
  }
  EncodePng(write, size, nullptr, [&](uint32_t y, std::span<uint8_t> row) {
    // White, with a clear bit for each pixel of ink.
    std::fill(row.begin(), row.end(), uint8_t{0xFF});
    const uint64_t first = uint64_t{y / cell_height} * columns;
    const uint32_t pixel_row = y % cell_height / layout.scale;
    for (uint32_t column = 0; column < columns && first + column < count; ++column) {
      const uint8_t ink = tiles.patterns.At(first + column)[pixel_row];
      if (layout.scale == 1) {
        row[column] = static_cast<uint8_t>(~ink);
        continue;
      }
      for (uint32_t x = 0; x < cell_width; ++x) {
        const uint32_t at = column * cell_width + x;
        if ((ink & (0x80U >> (x / layout.scale))) != 0)
          row[at / kPixelsAByte] &= static_cast<uint8_t>(~(0x80U >> (at % kPixelsAByte)));
      }
    }
  });
}

}  // namespace quillo
