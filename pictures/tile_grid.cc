/*
 * Places tiles in a sheet that has gaps, and takes the gaps out of its pixel rows. FitTileGrid
 * judges each side by itself and gives a grid when both hold whole tiles; GridSizeRule words the
 * sizes that would. GapCutter then uses that grid: TilesRow drops or renumbers a row,
 * PixelAtOrAfter finds each tile's share of it, and CopyBits packs the shares into one buffer
 * reused from row to row.
 */
#include "pictures/tile_grid.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace quillo {
namespace {

// The tiles of a side of `length` pixels, with its gaps: n tiles and n - 1
// gaps, or n gaps, one after each.
std::optional<uint32_t> TilesOnSide(uint32_t length, uint32_t side, const TileGaps& gaps) {
  const uint64_t border = uint64_t{2} * gaps.margin;
  if (length < border + side) return std::nullopt;
  const uint64_t inner = length - border;
  const uint64_t pitch = uint64_t{side} + gaps.spacing;
  // Adding one spacing makes n tiles and n - 1 gaps a whole number of pitches: with side 8 and
  // spacing 1, 17 gives 18 / 9 = 2. A length of 18 fails here (19 % 9 = 1) but passes the next
  // test, also as 2 tiles.
  if ((inner + gaps.spacing) % pitch == 0) return static_cast<uint32_t>((inner + gaps.spacing) / pitch);
  if (inner % pitch == 0) return static_cast<uint32_t>(inner / pitch);
  return std::nullopt;
}

// The first sides of whole tiles: "8, 17, 26, ...".
std::string SideLengths(uint32_t side, const TileGaps& gaps, uint32_t after) {
  std::string lengths;
  for (uint32_t tiles = 1; tiles <= 3; ++tiles) {
    const uint64_t length =
        uint64_t{2} * gaps.margin + uint64_t{tiles} * side + uint64_t{tiles - 1} * gaps.spacing + after;
    lengths += std::to_string(length) + ", ";
  }
  return lengths + "...";
}

// `bits` bits of `from`, from bit `at` on, to `to` from its first bit.
void CopyBits(std::span<const uint8_t> from, uint64_t at, uint8_t* to, uint64_t bits) {
  const uint8_t* source = from.data() + at / 8;
  const size_t bytes = (bits + 7) / 8;
  const uint32_t shift = at % 8;
  if (shift == 0) {
    std::memcpy(to, source, bytes);
    return;
  }
  const uint8_t* end = from.data() + from.size();
  for (size_t i = 0; i < bytes; ++i) {
    // The last byte may have no successor in the row; zero bits stand in, so nothing past the span
    // is read.
    const uint32_t next = source + i + 1 < end ? source[i + 1] : 0U;
    to[i] = static_cast<uint8_t>(source[i] << shift | next >> (8 - shift));
  }
}

}  // namespace

uint32_t PixelAtOrAfter(const PixelRow& row, uint32_t x) {
  if (x <= row.first_x) return 0;
  // Rounds up to the next pixel of the pass: with first_x 4 and x_step 8, column 13 gives (9 + 7)
  // / 8 = 2, the pixel at column 20.
  const uint64_t at = (uint64_t{x} - row.first_x + row.x_step - 1) / row.x_step;
  return static_cast<uint32_t>(std::min<uint64_t>(at, row.pixels));
}

std::optional<uint32_t> TileGrid::TilesRow(uint32_t y) const {
  if (y < gaps.margin) return std::nullopt;
  const uint32_t pitch = tile.height + gaps.spacing;
  const uint32_t row = (y - gaps.margin) / pitch;
  const uint32_t within = (y - gaps.margin) % pitch;
  // The first test catches what lies beyond the last tile row, such as the lower border, the
  // second a gap: with margin 2, height 8 and spacing 1, row 10 is a gap and row 12 becomes row 9.
  if (row >= rows || within >= tile.height) return std::nullopt;
  return row * tile.height + within;
}

std::optional<TileGrid> FitTileGrid(uint32_t width, uint32_t height, const TileShape& tile,
                                    const TileGaps& gaps) {
  const std::optional<uint32_t> columns = TilesOnSide(width, tile.width, gaps);
  const std::optional<uint32_t> rows = TilesOnSide(height, tile.height, gaps);
  if (!columns || !rows) return std::nullopt;
  return TileGrid{tile, gaps, width, height, *columns, *rows};
}

std::string GridSizeRule(const TileShape& tile, const TileGaps& gaps) {
  std::string at;
  std::string with;
  if (gaps.spacing > 0) {
    at = "--spacing " + std::to_string(gaps.spacing);
    with = std::to_string(gaps.spacing) + " between";
  }
  if (gaps.margin > 0) {
    at += (at.empty() ? "--margin " : " and --margin ") + std::to_string(gaps.margin);
    with += (with.empty() ? "" : " and ") + std::to_string(gaps.margin) + " around";
  }
  const bool square = tile.width == tile.height;
  const std::string shape =
      square ? std::to_string(tile.width) : std::to_string(tile.width) + "x" + std::to_string(tile.height);
  const auto lengths = [&](uint32_t after) {
    if (square) return SideLengths(tile.width, gaps, after);
    return SideLengths(tile.width, gaps, after) + " wide and " + SideLengths(tile.height, gaps, after) +
           " high";
  };
  std::string rule = "at " + at + ", width and height must be whole tiles of " + shape + " with " + with +
                     ": " + lengths(0) + " pixels";
  if (gaps.spacing > 0) rule += ", or " + lengths(gaps.spacing) + " with a gap after each";
  return rule;
}

void GapCutter::Cut(const PixelFormat& format, const PixelRow& row,
                    const std::function<void(const PixelFormat&, const PixelRow&)>& on_row) {
  if (grid_.Gapless()) {
    on_row(format, row);
    return;
  }
  const std::optional<uint32_t> y = grid_.TilesRow(row.y);
  if (!y) return;
  const uint64_t bits = uint64_t{ChannelsOf(format.colour)} * format.depth;
  // Sized once, from the first row kept, for the full tiles' width; a cutter must therefore see
  // one format throughout.
  if (samples_.empty()) samples_.resize(RowBytesOf(format, grid_.TilesWidth()));
  PixelRow piece{.samples = {}, .pixels = 0, .y = *y, .first_x = 0, .x_step = row.x_step};
  const auto hand_on = [&] {
    if (piece.pixels == 0) return;
    // The span points into samples_, which the next run overwrites, so on_row must use or copy the
    // pixels before it returns.
    piece.samples = std::span<const uint8_t>(samples_.data(), RowBytesOf(format, piece.pixels));
    on_row(format, piece);
    piece.pixels = 0;
  };
  for (uint32_t column = 0; column < grid_.columns; ++column) {
    const uint32_t left = grid_.Left(column);
    const uint32_t first = PixelAtOrAfter(row, left);
    const uint32_t end = PixelAtOrAfter(row, left + grid_.tile.width);
    if (first >= end) continue;
    // With tiles 8 wide, spacing 1 and a step of 8 from column 0, the second tile (left 9) first
    // has the pixel at 16, so x is 8 + 16 - 9 = 15. The run before it would go on at 8, so it is
    // handed on separately.
    const uint32_t x = column * grid_.tile.width + (row.first_x + first * row.x_step - left);
    // A run goes on where this tile's pixels follow its last at the row's
    // step and start on a whole byte; else the run so far goes first.
    if (piece.pixels > 0 && (x != piece.first_x + piece.pixels * row.x_step || piece.pixels * bits % 8 != 0))
      hand_on();
    if (piece.pixels == 0) piece.first_x = x;
    // The run so far ends on a whole byte, so the copy can start at a byte of samples_. Spare bits
    // in its last byte lie beyond the pixels counted.
    CopyBits(row.samples, first * bits, samples_.data() + piece.pixels * bits / 8, (end - first) * bits);
    piece.pixels += end - first;
  }
  hand_on();
}

}  // namespace quillo
