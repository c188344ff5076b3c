#include "tiles/tile_colour.h"

#include <algorithm>
#include <bit>

namespace quillo {
namespace {

constexpr MachinePalette ZxPalette() {
  MachinePalette palette{};
  for (uint32_t colour = 0; colour < kMachineColours; ++colour) {
    const uint8_t level = (colour & 8U) != 0 ? 0xFF : 0xD7;
    const auto channel = [&](uint32_t bit) { return (colour & bit) != 0 ? level : uint8_t{0}; };
    palette[colour] = Rgba{channel(2), channel(4), channel(1), 255};
  }
  return palette;
}

constexpr MachinePalette kZxPalette = ZxPalette();

constexpr MachinePalette kMsxPalette{{
    {0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0xFF},
    {0x21, 0xC8, 0x42, 0xFF},
    {0x5E, 0xDC, 0x78, 0xFF},
    {0x54, 0x55, 0xED, 0xFF},
    {0x7D, 0x76, 0xFC, 0xFF},
    {0xD4, 0x52, 0x4D, 0xFF},
    {0x42, 0xEB, 0xF5, 0xFF},
    {0xFC, 0x55, 0x54, 0xFF},
    {0xFF, 0x79, 0x78, 0xFF},
    {0xD4, 0xC1, 0x54, 0xFF},
    {0xE6, 0xCE, 0x80, 0xFF},
    {0x21, 0xB0, 0x3B, 0xFF},
    {0xC9, 0x5B, 0xBA, 0xFF},
    {0xCC, 0xCC, 0xCC, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF},
}};

constexpr std::array<std::string_view, kMachineColours> kZxNames{
    "black",        "blue",        "red",           "magenta",     "green",      "cyan",
    "yellow",       "white",       "black",         "bright blue", "bright red", "bright magenta",
    "bright green", "bright cyan", "bright yellow", "bright white"};

constexpr std::array<std::string_view, kMachineColours> kMsxNames{
    "transparent", "black",   "medium green", "light green", "dark blue",   "light blue",
    "dark red",    "cyan",    "medium red",   "light red",   "dark yellow", "light yellow",
    "dark green",  "magenta", "grey",         "white"};

ColourCell Faulty(ColourFaultKind kind, uint8_t row, uint32_t colours) {
  ColourCell cell;
  cell.faults = 1;
  cell.first = ColourFault{kind, row, static_cast<uint16_t>(colours)};
  return cell;
}

// A row's eight pixels are worked on at once, a byte each, pixel 0 the low
// byte, so that a cell costs a few operations a row.
constexpr uint64_t kEachByte = 0x0101010101010101;

uint64_t EightPixels(const uint8_t* at) {
  uint64_t pixels = 0;
  for (size_t x = kTileRowPixels; x-- > 0;) pixels = pixels << 8 | (at[x] & 15U);
  return pixels;
}

// Bit 7 of each byte of `pixels` that holds `colour`, and no other bit.
uint64_t PixelsOf(uint64_t pixels, uint64_t colour) {
  const uint64_t differ = pixels ^ colour * kEachByte;
  const uint64_t low7 = 0x7F * kEachByte;
  return ~(((differ & low7) + low7) | differ | low7);
}

// Those bits as a pattern row: pixel 0 in bit 7.
TileRow RowOf(uint64_t marked) { return static_cast<TileRow>(((marked >> 7) * 0x8040201008040201) >> 56); }

// The colour of the first pixel not `colour`, or `colour` when there is none.
uint64_t OtherColour(uint64_t pixels, uint64_t colour) {
  const uint64_t differ = pixels ^ colour * kEachByte;
  return differ == 0 ? colour : pixels >> (std::countr_zero(differ) & ~7) & 0xFF;
}

// The colours of pixels, bit n for colour n.
uint32_t ColoursOf(const uint8_t* pixels, size_t count) {
  uint32_t held = 0;
  for (size_t at = 0; at < count; ++at) held |= 1U << (pixels[at] & 15U);
  return held;
}

// The Spectrum's eight pixels as they look: bright black is black.
uint64_t ZxLooks(uint64_t pixels) {
  const uint64_t coloured = (pixels | pixels >> 1 | pixels >> 2) & kEachByte;
  return pixels & (coloured << 3 | 7 * kEachByte);
}

ColourCell ZxCell(const TileColours& pixels) {
  std::array<uint64_t, kTileBytes> rows{};
  for (size_t row = 0; row < kTileBytes; ++row)
    rows[row] = ZxLooks(EightPixels(&pixels[row * kTileRowPixels]));
  const uint64_t first = rows[0] & 0xFF;
  uint64_t second = first;
  for (size_t row = 0; row < kTileBytes && second == first; ++row) second = OtherColour(rows[row], first);
  const uint64_t low = std::min(first, second);
  Tile low_pattern{};
  bool third = false;
  for (size_t row = 0; row < kTileBytes; ++row) {
    const uint64_t marked = PixelsOf(rows[row], first) | PixelsOf(rows[row], second);
    third = third || marked != 0x80 * kEachByte;
    low_pattern[row] = RowOf(PixelsOf(rows[row], low));
  }
  if (third) {
    uint32_t held = 0;
    for (const uint8_t pixel : pixels) held |= 1U << ((pixel & 7U) == 0 ? 0 : pixel & 15U);
    return Faulty(ColourFaultKind::kThirdColour, 0, held);
  }
  const uint32_t held = 1U << first | 1U << second;
  const bool bright = (held & 0xFF00U) != 0;
  if (bright && (held & 0x00FEU) != 0) return Faulty(ColourFaultKind::kBrightBesideNormal, 0, held);
  // The higher number is paper; the lower, if there are two, ink.
  const uint64_t paper = std::max(first, second);
  const uint64_t ink = first == second ? 0 : low;
  ColourCell cell;
  if (first != second) cell.tile.pattern = low_pattern;
  cell.tile.colours[0] = static_cast<uint8_t>((bright ? 0x40U : 0U) | (paper & 7U) << 3 | (ink & 7U));
  return cell;
}

// One MSX row: its pattern and colour byte, the higher colour the
// foreground; false for a row of more than two colours. A row of one
// colour C is left C on C, pattern 0, to borrow a byte later.
bool MsxRow(const uint8_t* pixels, TileRow& pattern, uint8_t& colours) {
  const uint64_t row = EightPixels(pixels);
  const uint64_t first = row & 0xFF;
  const uint64_t second = OtherColour(row, first);
  if ((PixelsOf(row, first) | PixelsOf(row, second)) != 0x80 * kEachByte) return false;
  const uint64_t foreground = std::max(first, second);
  pattern = first == second ? 0 : RowOf(PixelsOf(row, foreground));
  colours = static_cast<uint8_t>(foreground << 4 | std::min(first, second));
  return true;
}

ColourCell MsxCell(const TileColours& pixels) {
  ColourCell cell;
  for (size_t row = 0; row < kTileBytes; ++row) {
    const uint8_t* at = &pixels[row * kTileRowPixels];
    if (MsxRow(at, cell.tile.pattern[row], cell.tile.colours[row])) continue;
    if (cell.faults++ == 0)
      cell.first = ColourFault{ColourFaultKind::kThirdColour, static_cast<uint8_t>(row),
                               static_cast<uint16_t>(ColoursOf(at, kTileRowPixels))};
  }
  if (cell.faults != 0) return cell;
  // Each row of one colour borrows the byte of the first row of two colours
  // that has its colour (rows of two, as they were: none has borrowed).
  const Tile own = cell.tile.colours;
  for (size_t row = 0; row < kTileBytes; ++row) {
    const uint32_t colour = own[row] & 15U;
    if (own[row] >> 4 != colour) continue;
    for (const uint8_t other : own) {
      const uint32_t foreground = other >> 4;
      if (foreground == (other & 15U) || (foreground != colour && (other & 15U) != colour)) continue;
      cell.tile.colours[row] = other;
      cell.tile.pattern[row] = foreground == colour ? 0xFF : 0x00;
      break;
    }
  }
  return cell;
}

}  // namespace

std::string_view MachineName(ColourMachine machine) {
  return machine == ColourMachine::kZxSpectrum ? "zx" : "msx";
}

std::optional<ColourMachine> MachineNamed(std::string_view name) {
  for (const ColourMachine machine : {ColourMachine::kZxSpectrum, ColourMachine::kMsx})
    if (MachineName(machine) == name) return machine;
  return std::nullopt;
}

std::string_view MachineTitle(ColourMachine machine) {
  return machine == ColourMachine::kZxSpectrum ? "the ZX Spectrum" : "the MSX";
}

const MachinePalette& PaletteOf(ColourMachine machine) {
  return machine == ColourMachine::kZxSpectrum ? kZxPalette : kMsxPalette;
}

std::string_view ColourName(ColourMachine machine, uint8_t colour) {
  return (machine == ColourMachine::kZxSpectrum ? kZxNames : kMsxNames)[colour & 15U];
}

ColourCell ColourCellOf(ColourMachine machine, const TileColours& pixels) {
  return machine == ColourMachine::kZxSpectrum ? ZxCell(pixels) : MsxCell(pixels);
}

std::array<uint8_t, kTileRowPixels> ColourRowOf(ColourMachine machine, const ColourTile& tile, size_t row) {
  uint32_t ink = 0;
  uint32_t paper = 0;
  if (machine == ColourMachine::kZxSpectrum) {
    const uint32_t attribute = tile.colours[0];
    const uint32_t bright = (attribute & 0x40U) != 0 ? 8 : 0;
    // Bright black is black, 0, the number a black pixel has.
    ink = (attribute & 7U) == 0 ? 0 : bright | (attribute & 7U);
    paper = (attribute >> 3 & 7U) == 0 ? 0 : bright | (attribute >> 3 & 7U);
  } else {
    ink = tile.colours[row] >> 4;
    paper = tile.colours[row] & 15U;
  }
  std::array<uint8_t, kTileRowPixels> pixels{};
  for (size_t x = 0; x < kTileRowPixels; ++x) {
    const bool set = (tile.pattern[row] & (0x80U >> x)) != 0;
    pixels[x] = static_cast<uint8_t>(set ? ink : paper);
  }
  return pixels;
}

TileColours ColourNumbersOf(ColourMachine machine, const ColourTile& tile) {
  TileColours pixels{};
  for (size_t row = 0; row < kTileBytes; ++row) {
    const auto numbers = ColourRowOf(machine, tile, row);
    std::copy(numbers.begin(), numbers.end(), pixels.begin() + static_cast<ptrdiff_t>(row * kTileRowPixels));
  }
  return pixels;
}

std::array<Rgba, kTilePixelCount> DrawColourTile(ColourMachine machine, const ColourTile& tile) {
  const TileColours numbers = ColourNumbersOf(machine, tile);
  const MachinePalette& palette = PaletteOf(machine);
  std::array<Rgba, kTilePixelCount> drawn;
  for (size_t at = 0; at < numbers.size(); ++at) drawn[at] = palette[numbers[at]];
  return drawn;
}

}  // namespace quillo
