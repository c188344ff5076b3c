#include "tiles/tile_colour.h"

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

// A Spectrum colour as it looks: bright black is black.
uint32_t ZxLook(uint8_t colour) {
  const uint32_t number = colour & 15U;
  return (number & 7U) == 0 ? 0 : number;
}

ColourCell ZxCell(const TileColours& pixels) {
  uint32_t held = 0;
  for (const uint8_t pixel : pixels) held |= 1U << ZxLook(pixel);
  const bool bright = (held & 0xFF00U) != 0;
  if (std::popcount(held) > 2) return Faulty(ColourFaultKind::kThirdColour, 0, held);
  if (bright && (held & 0x00FEU) != 0) return Faulty(ColourFaultKind::kBrightBesideNormal, 0, held);
  // The higher number is paper; the lower, if there are two, ink.
  const uint32_t paper = static_cast<uint32_t>(std::bit_width(held)) - 1;
  const bool two = std::popcount(held) == 2;
  const uint32_t ink = two ? static_cast<uint32_t>(std::countr_zero(held)) : 0;
  ColourCell cell;
  for (size_t row = 0; row < kTileBytes; ++row) {
    uint32_t bits = 0;
    for (size_t x = 0; x < kTileRowPixels; ++x)
      bits = bits << 1 | static_cast<uint32_t>(two && ZxLook(pixels[row * kTileRowPixels + x]) == ink);
    cell.tile.pattern[row] = static_cast<TileRow>(bits);
  }
  cell.tile.colours[0] = static_cast<uint8_t>((bright ? 0x40U : 0U) | (paper & 7U) << 3 | (ink & 7U));
  return cell;
}

// Each row's colours, bit n for colour n.
std::array<uint32_t, kTileBytes> RowColours(const TileColours& pixels) {
  std::array<uint32_t, kTileBytes> held{};
  for (size_t at = 0; at < pixels.size(); ++at) held[at / kTileRowPixels] |= 1U << (pixels[at] & 15U);
  return held;
}

ColourCell MsxCell(const TileColours& pixels) {
  const std::array<uint32_t, kTileBytes> held = RowColours(pixels);
  ColourCell cell;
  for (size_t row = 0; row < kTileBytes; ++row) {
    if (std::popcount(held[row]) <= 2) continue;
    if (cell.faults++ == 0)
      cell.first = ColourFault{ColourFaultKind::kThirdColour, static_cast<uint8_t>(row),
                               static_cast<uint16_t>(held[row])};
  }
  if (cell.faults != 0) return cell;
  // Rows of two colours first, the higher the foreground; then each row of
  // one colour borrows the first of them that has its colour.
  for (size_t row = 0; row < kTileBytes; ++row) {
    if (std::popcount(held[row]) != 2) continue;
    const uint32_t foreground = static_cast<uint32_t>(std::bit_width(held[row])) - 1;
    const uint32_t background = static_cast<uint32_t>(std::countr_zero(held[row]));
    uint32_t bits = 0;
    for (size_t x = 0; x < kTileRowPixels; ++x)
      bits = bits << 1 | static_cast<uint32_t>((pixels[row * kTileRowPixels + x] & 15U) == foreground);
    cell.tile.pattern[row] = static_cast<TileRow>(bits);
    cell.tile.colours[row] = static_cast<uint8_t>(foreground << 4 | background);
  }
  for (size_t row = 0; row < kTileBytes; ++row) {
    if (std::popcount(held[row]) != 1) continue;
    const uint32_t colour = static_cast<uint32_t>(std::countr_zero(held[row]));
    cell.tile.colours[row] = static_cast<uint8_t>(colour << 4 | colour);
    for (size_t other = 0; other < kTileBytes; ++other) {
      if (std::popcount(held[other]) != 2 || (held[other] & held[row]) == 0) continue;
      cell.tile.colours[row] = cell.tile.colours[other];
      cell.tile.pattern[row] = cell.tile.colours[other] >> 4 == colour ? 0xFF : 0x00;
      break;
    }
  }
  return cell;
}

}  // namespace

const MachinePalette& PaletteOf(ColourMachine machine) {
  return machine == ColourMachine::kZxSpectrum ? kZxPalette : kMsxPalette;
}

std::string_view ColourName(ColourMachine machine, uint8_t colour) {
  return (machine == ColourMachine::kZxSpectrum ? kZxNames : kMsxNames)[colour & 15U];
}

ColourCell ColourCellOf(ColourMachine machine, const TileColours& pixels) {
  return machine == ColourMachine::kZxSpectrum ? ZxCell(pixels) : MsxCell(pixels);
}

TileColours ColourNumbersOf(ColourMachine machine, const ColourTile& tile) {
  TileColours pixels{};
  for (size_t row = 0; row < kTileBytes; ++row) {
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
    for (size_t x = 0; x < kTileRowPixels; ++x) {
      const bool set = (tile.pattern[row] & (0x80U >> x)) != 0;
      pixels[row * kTileRowPixels + x] = static_cast<uint8_t>(set ? ink : paper);
    }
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
