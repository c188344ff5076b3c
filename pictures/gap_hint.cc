/*
 * Works out which spacing and margin would explain a picture's size. The constructor lists the
 * layouts that fit, Look strikes out those whose gaps or border hold more than one value, and Text
 * words a hint if exactly one is left. Look should have seen the picture's rows before Text is
 * asked, since a layout not yet contradicted still counts.
 */
#include "pictures/gap_hint.h"

#include <algorithm>
#include <span>

namespace quillo {
namespace {

// Pixel `i`'s stored bits, every sample of it, as one number.
uint64_t StoredValue(std::span<const uint8_t> samples, uint64_t i, uint32_t bits) {
  // Small pixels are packed from the high bits down: 2-bit pixel 1 of 1Bh is (1Bh >> 4) & 3 = 1.
  if (bits < 8) {
    const uint64_t at = i * bits;
    return (samples[at / 8] >> (8 - bits - at % 8)) & ((1U << bits) - 1);
  }
  // The widest pixel, RGBA at 16 bits, is 8 bytes and just fills the result.
  const size_t bytes = bits / 8;
  uint64_t value = 0;
  for (size_t byte = 0; byte < bytes; ++byte) value = value << 8 | samples[i * bytes + byte];
  return value;
}

// The two layouts put every tile in the same place.
bool SamePlaces(const TileGrid& one, const TileGrid& other) {
  // A single tile has no neighbour, so spacing moves nothing, and the same layout would otherwise
  // be listed once for each spacing that fits.
  const bool lone_tile = one.columns == 1 && one.rows == 1;
  return one.columns == other.columns && one.rows == other.rows && one.gaps.margin == other.gaps.margin &&
         (lone_tile || one.gaps.spacing == other.gaps.spacing);
}

// A gap follows the last tile of a row or a column too.
bool GapAfterEach(const TileGrid& grid) {
  // Three 8-pixel tiles with spacing 1 and no margin need 26 pixels; in a picture 27 wide the last
  // tile has a gap after it too.
  const uint64_t between = uint64_t{2} * grid.gaps.margin + uint64_t{grid.columns} * grid.tile.width +
                           uint64_t{grid.columns - 1} * grid.gaps.spacing;
  const uint64_t between_high = uint64_t{2} * grid.gaps.margin + uint64_t{grid.rows} * grid.tile.height +
                                uint64_t{grid.rows - 1} * grid.gaps.spacing;
  return grid.width != between || grid.height != between_high;
}

}  // namespace

GapHint::GapHint(uint32_t width, uint32_t height, const TileShape& tile, uint32_t block_width,
                 uint32_t block_height, const TileGaps& given)
    : given_(given) {
  for (uint32_t margin = 0; margin <= kMostGapLooked; ++margin) {
    for (uint32_t spacing = 0; spacing <= kMostGapLooked; ++spacing) {
      const TileGaps gaps{spacing, margin};
      // Leaving out the layout with no gaps also means that Text has at least one option to name.
      if (gaps == TileGaps{} || gaps == given) continue;
      const std::optional<TileGrid> grid = FitTileGrid(width, height, tile, gaps);
      if (!grid || grid->TilesWidth() % block_width != 0 || grid->TilesHeight() % block_height != 0) continue;
      // Tiles that fill the picture leave no gap to be seen.
      if (grid->TilesWidth() == width && grid->TilesHeight() == height) continue;
      bool known = false;
      for (const Layout& each : layouts_) known = known || SamePlaces(each.grid, *grid);
      if (!known) layouts_.push_back({*grid, std::nullopt});
    }
  }
}

void GapHint::Look(const PixelFormat& format, const PixelRow& row) {
  const uint32_t bits = ChannelsOf(format.colour) * format.depth;
  // Whether the row's pixels in columns [from, to) hold the layout's value.
  const auto one_value = [&](Layout& layout, uint32_t from, uint32_t to) {
    // Columns are turned into indices of the row's own pixels; a range that holds none of them
    // passes.
    for (uint32_t i = PixelAtOrAfter(row, from), end = PixelAtOrAfter(row, to); i < end; ++i) {
      const uint64_t value = StoredValue(row.samples, i, bits);
      // The first pixel seen sets the value for all of the layout's gaps and border, in this row
      // and in later ones.
      if (!layout.value) layout.value = value;
      if (*layout.value != value) return false;
    }
    return true;
  };
  std::erase_if(layouts_, [&](Layout& layout) {
    const TileGrid& grid = layout.grid;
    // A row that crosses no tile must be gap or border over its full width.
    if (!grid.TilesRow(row.y)) return !one_value(layout, 0, grid.width);
    // There is one strip more than there are tiles: before the first, between neighbours, and
    // after the last. A strip may be empty.
    for (uint32_t column = 0; column <= grid.columns; ++column) {
      const uint32_t from = column == 0 ? 0 : grid.Left(column - 1) + grid.tile.width;
      const uint32_t to = column == grid.columns ? grid.width : grid.Left(column);
      if (!one_value(layout, from, to)) return true;
    }
    return false;
  });
}

std::string GapHint::Text() const {
  if (layouts_.size() != 1) return "";
  const TileGrid& grid = layouts_.front().grid;
  const TileGaps& gaps = grid.gaps;
  std::string looks = std::to_string(grid.columns) + "x" + std::to_string(grid.rows) + " tiles with ";
  std::string spacing = std::to_string(gaps.spacing);
  std::string margin = std::to_string(gaps.margin);
  if (gaps.spacing > 0)
    looks += GapAfterEach(grid) ? "a " + spacing + "-pixel gap after each" : spacing + "-pixel gaps";
  if (gaps.margin > 0) looks += (gaps.spacing > 0 ? " and a " : "a ") + margin + "-pixel border";
  std::string options;
  // A spacing already given has to be undone by name: given 2, a layout with only a 1-pixel margin
  // reads "--spacing 0 --margin 1".
  if (gaps.spacing > 0 || given_.spacing > 0) options = "--spacing " + spacing;
  if (gaps.margin > 0 || given_.margin > 0)
    options += std::string(options.empty() ? "" : " ") + "--margin " + margin;
  return " (looks like " + looks + ": try " + options + ")";
}

}  // namespace quillo
