/*
 * Gathers tile bytes into bands of `columns` tiles and writes each band out as one piece of text.
 * Add takes the bytes in pieces of any size: band_ carries an unfinished band from call to call,
 * and Finish must come last to draw what remains. first_number_ counts the tiles drawn, both for
 * the numbers and to tell whether a blank line must come first.
 */
#include "pictures/show.h"

#include <algorithm>
#include <utility>

namespace quillo {
namespace {

constexpr std::string_view kUpperHalf = "\u2580";
constexpr std::string_view kLowerHalf = "\u2584";
constexpr std::string_view kFullBlock = "\u2588";

// The top bit is the leftmost pixel: 0x0f has ink at x 4 to 7.
bool Ink(uint8_t row, uint32_t x) { return (row & (0x80U >> x)) != 0; }

// One text line of `tile`: pixel row `row` in ascii, rows `row` and `row`+1 else.
void DrawLine(std::string& text, const uint8_t* tile, uint32_t row, bool ascii) {
  for (uint32_t x = 0; x < kTilePixels; ++x) {
    if (ascii) {
      text += Ink(tile[row], x) ? '#' : '.';
      continue;
    }
    const bool upper = Ink(tile[row], x);
    const bool lower = Ink(tile[row + 1], x);
    if (upper && lower) {
      text += kFullBlock;
    } else if (upper) {
      text += kUpperHalf;
    } else if (lower) {
      text += kLowerHalf;
    } else {
      text += ' ';
    }
  }
}

}  // namespace

// The last tile needs no blank after it, hence the added one: 80 gives 81 / 9 = 9 tiles, 79 gives
// 8.
uint32_t TilesAcross(uint32_t width) { return std::max<uint32_t>(1, (width + 1) / (kTilePixels + 1)); }

TileShow::TileShow(const ShowLayout& layout, PictureWrite write) : layout_(layout), write_(std::move(write)) {
  // With zero columns Add would take no bytes and loop for ever.
  layout_.columns = std::max<uint32_t>(layout_.columns, 1);
}

void TileShow::Add(std::span<const uint8_t> tiles) {
  const size_t band_bytes = size_t{layout_.columns} * kTileBytes;
  while (!tiles.empty()) {
    const size_t take = std::min(tiles.size(), band_bytes - band_.size());
    band_.append(reinterpret_cast<const char*>(tiles.data()), take);
    tiles = tiles.subspan(take);
    if (band_.size() == band_bytes) DrawBand();
  }
}

void TileShow::Finish() {
  if (!band_.empty()) DrawBand();
}

void TileShow::DrawBand() {
  text_.clear();
  if (first_number_ > 0) text_ += '\n';
  const size_t tiles = band_.size() / kTileBytes;
  const auto* bytes = reinterpret_cast<const uint8_t*>(band_.data());
  if (layout_.numbers) {
    for (size_t t = 0; t < tiles; ++t) {
      const std::string number = std::to_string(first_number_ + t);
      text_ += number;
      // Pads to where the next tile starts, 9 columns on: "10" gets 7 blanks.
      if (t + 1 < tiles) text_.append(kTilePixels + 1 - std::min<size_t>(number.size(), kTilePixels), ' ');
    }
    text_ += '\n';
  }
  const uint32_t step = layout_.ascii ? 1 : 2;
  for (uint32_t row = 0; row < kTilePixels; row += step) {
    for (size_t t = 0; t < tiles; ++t) {
      if (t > 0) text_ += ' ';
      DrawLine(text_, bytes + t * kTileBytes, row, layout_.ascii);
    }
    // No blanks at a line's end, where they show nothing and editors and
    // diffs trip on them.
    text_.erase(text_.find_last_not_of(' ') + 1);
    text_ += '\n';
  }
  write_(text_);
  first_number_ += tiles;
  band_.clear();
}

}  // namespace quillo
