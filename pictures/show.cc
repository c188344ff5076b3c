#include "pictures/show.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace quillo {
namespace {

constexpr std::string_view kUpperHalf = "\u2580";
constexpr std::string_view kLowerHalf = "\u2584";
constexpr std::string_view kFullBlock = "\u2588";

// The text of four pixels side by side in two rows, by (upper row's four
// bits << 4 | lower row's), so that a tile's line is two lookups.
struct FourPixels {
  std::array<char, 12> text{};
  uint8_t size = 0;
};

std::array<FourPixels, 256> HalfBlockTable() {
  std::array<FourPixels, 256> table{};
  for (uint32_t pair = 0; pair < 256; ++pair) {
    FourPixels& each = table[pair];
    for (uint32_t x = 0; x < 4; ++x) {
      const bool upper = (pair >> (7 - x) & 1U) != 0;
      const bool lower = (pair >> (3 - x) & 1U) != 0;
      const std::string_view glyph = upper && lower ? kFullBlock
                                     : upper        ? kUpperHalf
                                     : lower        ? kLowerHalf
                                                    : " ";
      std::copy(glyph.begin(), glyph.end(), each.text.begin() + each.size);
      each.size = static_cast<uint8_t>(each.size + glyph.size());
    }
  }
  return table;
}

// A row's eight pixels as "#" and ".".
std::array<std::array<char, kPixelsAByte>, 256> AsciiTable() {
  std::array<std::array<char, kPixelsAByte>, 256> table{};
  for (uint32_t row = 0; row < 256; ++row)
    for (uint32_t x = 0; x < kPixelsAByte; ++x) table[row][x] = (row & (0x80U >> x)) != 0 ? '#' : '.';
  return table;
}

// The longest a tile's line may be: eight 3-byte half blocks.
constexpr size_t kLongestTileLine = size_t{3} * kPixelsAByte;

// One text line of `tile` at `out`: pixel row `row` in ascii, rows `row`
// and `row`+1 else. Returns where the line ends; up to kLongestTileLine
// bytes past `out` may be written.
char* DrawLine(char* out, const uint8_t* tile, uint32_t row, bool ascii) {
  if (ascii) {
    static const std::array<std::array<char, kPixelsAByte>, 256> kAscii = AsciiTable();
    std::memcpy(out, kAscii[tile[row]].data(), kPixelsAByte);
    return out + kPixelsAByte;
  }
  static const std::array<FourPixels, 256> kHalfBlocks = HalfBlockTable();
  const uint32_t upper = tile[row];
  const uint32_t lower = tile[row + 1];
  const FourPixels& left = kHalfBlocks[(upper & 0xF0U) | lower >> 4];
  const FourPixels& right = kHalfBlocks[(upper & 0x0FU) << 4 | (lower & 0x0FU)];
  // Whole slots are copied, each ending where its text does.
  std::memcpy(out, left.text.data(), left.text.size());
  out += left.size;
  std::memcpy(out, right.text.data(), right.text.size());
  return out + right.size;
}

}  // namespace

uint32_t TilesAcross(uint32_t width, const TileShape& tile) {
  return std::max<uint32_t>(1, (width + 1) / (tile.width + 1));
}

std::string TileNumbersLine(uint64_t first, size_t tiles, const TileShape& tile) {
  std::string line;
  for (size_t t = 0; t < tiles; ++t) {
    const std::string number = std::to_string(first + t);
    line += number;
    if (t + 1 < tiles) line.append(tile.width + 1 - std::min<size_t>(number.size(), tile.width), ' ');
  }
  return line + '\n';
}

TileShow::TileShow(const ShowLayout& layout, WriteBytes write) : layout_(layout), write_(std::move(write)) {
  layout_.columns = std::max<uint32_t>(layout_.columns, 1);
}

void TileShow::Add(std::span<const uint8_t> tiles) {
  const size_t band_bytes = size_t{layout_.columns} * layout_.tile.Bytes();
  while (!tiles.empty()) {
    const size_t take = std::min(tiles.size(), band_bytes - band_.size());
    band_.insert(band_.end(), tiles.begin(), tiles.begin() + static_cast<ptrdiff_t>(take));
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
  const TileShape& tile = layout_.tile;
  const size_t tiles = band_.size() / tile.Bytes();
  const uint8_t* bytes = band_.data();
  if (layout_.numbers) text_ += TileNumbersLine(first_number_, tiles, tile);
  const uint32_t step = layout_.ascii ? 1 : 2;
  const size_t start = text_.size();
  text_.resize(start + (tile.height / step) * (tiles * (kLongestTileLine + 1) + 1));
  char* out = text_.data() + start;
  for (uint32_t row = 0; row < tile.height; row += step) {
    char* const line = out;
    for (size_t t = 0; t < tiles; ++t) {
      if (t > 0) *out++ = ' ';
      out = DrawLine(out, bytes + t * tile.Bytes(), row, layout_.ascii);
    }
    // No blanks at a line's end, where they show nothing and editors and
    // diffs trip on them.
    while (out > line && out[-1] == ' ') --out;
    *out++ = '\n';
  }
  text_.resize(static_cast<size_t>(out - text_.data()));
  write_(text_);
  first_number_ += tiles;
  band_.clear();
}

}  // namespace quillo
