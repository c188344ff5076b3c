// The refusals of tiles/tile_colour.h, counted and put into words.
#include <bit>
#include <string>

#include "tiles/tile_colour.h"

namespace quillo {
namespace {

// Gathers the colour faults of a picture's cells into one running record and words it as a single
// refusal. AddColourFaults takes cells in any order, keeping the total and the fault nearest the
// top, then the left; ColourFaultsText spells that fault out and only counts the others. The
// record is to be filled through AddColourFaults, so that a first fault is held exactly when the
// count is above zero.
bool ComesFirst(const PlacedColourFault& a, const PlacedColourFault& b) {
  return a.y != b.y ? a.y < b.y : a.x < b.x;
}

// "black 000000, red D70000": each colour's name and the colour it stands
// for, so that the artist can find it in a paint program.
std::string ColourList(ColourMachine machine, uint16_t colours) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string list;
  for (uint32_t colour = 0; colour < kMachineColours; ++colour) {
    if ((colours & (1U << colour)) == 0) continue;
    if (!list.empty()) list += ", ";
    list += ColourName(machine, static_cast<uint8_t>(colour));
    const Rgba& rgba = PaletteOf(machine)[colour];
    // The MSX's transparent has alpha 0, so it is listed by name alone, without digits.
    if (rgba.alpha == 0) continue;
    list += ' ';
    for (const uint8_t channel : {rgba.red, rgba.green, rgba.blue}) {
      list += kDigits[channel >> 4];
      list += kDigits[channel & 15U];
    }
  }
  return list;
}

std::string FaultText(ColourMachine machine, const PlacedColourFault& placed) {
  const ColourFault& fault = placed.fault;
  const bool zx = machine == ColourMachine::kZxSpectrum;
  const std::string place = std::string(zx ? "the 8x8 cell" : "the 8x1 row") + " at x " +
                            std::to_string(placed.x) + ", y " + std::to_string(placed.y);
  const std::string list = " (" + ColourList(machine, fault.colours) + ")";
  // ZxCell alone gives this kind, so the text names the Spectrum unasked; the cell holds just two
  // colours, so their number would explain nothing.
  if (fault.kind == ColourFaultKind::kBrightBesideNormal)
    return place + " mixes bright and normal colours" + list +
           "; the Spectrum takes both bright or both normal a cell, black with either";
  return place + " has " + std::to_string(std::popcount(fault.colours)) + " colours" + list +
         (zx ? "; the Spectrum takes 2 a cell" : "; the MSX takes 2 a row");
}

}  // namespace

void AddColourFaults(ColourFaults& faults, uint32_t x, uint32_t y, const ColourCell& cell) {
  if (cell.faults == 0) return;
  faults.count += cell.faults;
  // On the MSX the place is the failing row: a cell at y 8 whose rows 2 and 5 fail counts 2 and is
  // placed at y 10.
  const PlacedColourFault placed{x, y + cell.first.row, cell.first};
  if (!faults.first || ComesFirst(placed, *faults.first)) faults.first = placed;
}

std::string ColourFaultsText(ColourMachine machine, const ColourFaults& faults) {
  if (!faults.first) return {};
  std::string text = FaultText(machine, *faults.first);
  const uint64_t others = faults.count - 1;
  if (others == 0) return text;
  const bool zx = machine == ColourMachine::kZxSpectrum;
  const char* unit = zx ? (others == 1 ? " other cell fails" : " other cells fail")
                        : (others == 1 ? " other row fails" : " other rows fail");
  return text + ", and " + std::to_string(others) + unit + " too";
}

}  // namespace quillo
