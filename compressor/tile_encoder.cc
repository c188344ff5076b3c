#include "compressor/tile_encoder.h"

namespace quillo {
namespace {

constexpr TileRow kAllClear = 0x00;
constexpr TileRow kAllSet = 0xFF;

bool IsSolid(TileRow row) { return row == kAllClear || row == kAllSet; }

int CountRows(const Tile& tile, TileRow value) {
  int count = 0;
  for (TileRow row : tile) count += row == value;
  return count;
}

// What the class choice needs: the references the class uses and how many
// rows they and the solid rows cover.
struct TileAnalysis {
  std::array<TileRow, 4> references{};
  int reference_count = 0;
  bool has_solid = false;
  TileClass tile_class = kRaw;
};

TileAnalysis Analyse(const Tile& tile) {
  TileAnalysis a;
  auto is_reference = [&](TileRow row) {
    for (int i = 0; i < a.reference_count; ++i) {
      if (a.references[i] == row) return true;
    }
    return false;
  };
  for (TileRow row : tile) {
    if (IsSolid(row)) {
      a.has_solid = true;
    } else if (!is_reference(row) && CountRows(tile, row) >= 2) {
      // At most four values can occur twice in eight rows.
      a.references[a.reference_count++] = row;
    }
  }
  if (a.reference_count == 3) {
    // Three references have no class: keep the two that cover more. A first
    // reference seen only twice gives way to the other two; seen three
    // times or more, it stays and the third goes.
    if (CountRows(tile, a.references[0]) <= 2) {
      a.references[0] = a.references[1];
      a.references[1] = a.references[2];
    }
    a.reference_count = 2;
  }
  int covered = 0;
  for (TileRow row : tile) covered += IsSolid(row) || is_reference(row);
  // Raw wherever the class's own code would be at least 67 bits.
  switch (a.reference_count) {
    case 0: a.tile_class = a.has_solid ? kSim0 : kRaw; break;
    case 1: a.tile_class = covered < 3 ? kRaw : kSim1; break;
    case 2: a.tile_class = covered < 5 ? kRaw : kSim2; break;
    default: a.tile_class = kSim4; break;
  }
  return a;
}

}  // namespace

TileClass ClassifyTile(const Tile& tile) { return Analyse(tile).tile_class; }

void CompressTile(const Tile& tile, BitStream& stream, TileStats& stats) {
  TileAnalysis a = Analyse(tile);
  ++stats.classes[a.tile_class];
  const auto& ref = a.references;
  switch (a.tile_class) {
    case kRaw:
      stream.Append(0b100, 3);
      for (TileRow row : tile) stream.Append(row, 8);
      return;
    case kSim0:
      stream.Append(0b0, 1);
      for (TileRow row : tile) {
        if (row == kAllClear) stream.Append(0b10, 2);
        else if (row == kAllSet) stream.Append(0b11, 2);
        else stream.Append(row, 9);  // "0" and the row
      }
      return;
    case kSim1:
      stream.Append(0b101, 3);
      stream.Append(ref[0], 8);
      for (TileRow row : tile) {
        if (row == kAllClear) stream.Append(0b100, 3);
        else if (row == kAllSet) stream.Append(0b101, 3);
        else if (row == ref[0]) stream.Append(0b11, 2);
        else stream.Append(row, 9);
      }
      return;
    case kSim2:
      stream.Append(0b110, 3);
      stream.Append(ref[0], 8);
      stream.Append(ref[1], 8);
      for (TileRow row : tile) {
        if (row == kAllClear) stream.Append(0b100, 3);
        else if (row == kAllSet) stream.Append(0b101, 3);
        else if (row == ref[0]) stream.Append(0b110, 3);
        else if (row == ref[1]) stream.Append(0b111, 3);
        else stream.Append(row, 9);
      }
      return;
    case kSim4:
      stream.Append(0b111, 3);
      for (TileRow r : ref) stream.Append(r, 8);
      for (TileRow row : tile) {
        stream.Append(row == ref[0] ? 0 : row == ref[1] ? 1 : row == ref[2] ? 2 : 3, 2);
      }
      return;
    case kTileClassCount:
      return;
  }
}

}  // namespace quillo
