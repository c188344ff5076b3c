/*
 * Gathers tiles into bands, one row of tiles each, and draws a band as lines of half-block
 * characters. Add draws band_ whenever it fills, and Finish has to follow the last Add to draw a
 * shorter one. DrawBand builds the whole band in text_ and hands it over in one write, while Put
 * remembers the colours a line has set so that repeating them costs no code.
 */
#include "pictures/colour_show.h"

#include <algorithm>
#include <utility>

namespace quillo {
namespace {

constexpr std::string_view kUpperHalf = "\u2580";
constexpr std::string_view kLowerHalf = "\u2584";

}  // namespace

ColourTileShow::ColourTileShow(const ShowLayout& layout, ColourMachine machine, TerminalColours colours,
                               WriteBytes write)
    : layout_(layout), machine_(machine), colours_(colours), write_(std::move(write)) {
  // With 0 columns Add would take no tiles on each turn and never end.
  layout_.columns = std::max<uint32_t>(layout_.columns, 1);
}

void ColourTileShow::Add(std::span<const ColourTile> tiles) {
  while (!tiles.empty()) {
    // A full band is drawn at once, so there is room for at least one tile here. With 8 columns
    // and 6 tiles held, 5 new ones go in as 2 and then 3.
    const size_t take = std::min<size_t>(tiles.size(), layout_.columns - band_.size());
    band_.insert(band_.end(), tiles.begin(), tiles.begin() + static_cast<ptrdiff_t>(take));
    tiles = tiles.subspan(take);
    if (band_.size() == layout_.columns) DrawBand();
  }
}

void ColourTileShow::Finish() {
  if (!band_.empty()) DrawBand();
}

void ColourTileShow::DrawBand() {
  text_.clear();
  if (first_number_ > 0) text_ += '\n';
  if (layout_.numbers) text_ += TileNumbersLine(first_number_, band_.size(), layout_.tile);
  // A line takes two pixel rows, so the tile height must be even.
  for (uint32_t row = 0; row < layout_.tile.height; row += 2) DrawLine(row);
  write_(text_);
  // Counted after the band's numbers are written and before band_ is emptied.
  first_number_ += band_.size();
  band_.clear();
}

// Pixel rows `row` and `row` + 1 of the band's tiles, a blank column between
// tiles, in the terminal's own colours.
void ColourTileShow::DrawLine(uint32_t row) {
  const MachinePalette& palette = PaletteOf(machine_);
  const auto layer = [&](uint8_t colour) {
    return palette[colour].alpha < 128 ? Layer() : Layer(palette[colour]);
  };
  const size_t line_start = text_.size();
  // The line before ended in the terminal's own colours, so tracking starts with none set.
  foreground_.reset();
  background_.reset();
  drawn_end_ = line_start;
  for (size_t t = 0; t < band_.size(); ++t) {
    if (t > 0) Put(" ", std::nullopt, Layer());
    const auto upper = ColourRowOf(machine_, band_[t], row);
    const auto lower = ColourRowOf(machine_, band_[t], row + 1);
    for (size_t x = 0; x < upper.size(); ++x) {
      const Layer top = layer(upper[x]);
      const Layer bottom = layer(lower[x]);
      if (top) {
        Put(kUpperHalf, top, bottom);
      } else if (bottom) {
        Put(kLowerHalf, bottom, Layer());
      } else {
        Put(" ", std::nullopt, Layer());
      }
    }
  }
  // No blanks at the end, where they show nothing; then the terminal's own
  // colours, where the line set any.
  const bool coloured = text_.find('\x1b', line_start) < drawn_end_;
  // The cut also drops codes written after the last visible glyph, so a reset is owed only for a
  // code that stands before drawn_end_.
  text_.resize(drawn_end_);
  if (coloured) text_ += kColourReset;
  text_ += '\n';
}

void ColourTileShow::Put(std::string_view glyph, const std::optional<Layer>& foreground,
                         const Layer& background) {
  const auto set = [&](Layer& now, const Layer& wanted, TerminalLayer which) {
    if (now == wanted) return;
    // Alpha 0 asks for the terminal's own colour.
    AppendColourCode(text_, colours_, wanted.value_or(Rgba{0, 0, 0, 0}), which);
    now = wanted;
  };
  // A space shows no foreground, so it passes nullopt and the colour stays set for the next glyph.
  // An empty Layer would switch to the terminal's own instead.
  if (foreground) set(foreground_, *foreground, TerminalLayer::kForeground);
  set(background_, background, TerminalLayer::kBackground);
  text_ += glyph;
  if (glyph != " " || background) drawn_end_ = text_.size();
}

}  // namespace quillo
