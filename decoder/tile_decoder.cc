#include "decoder/tile_decoder.h"

namespace quillo {

std::optional<uint32_t> BitReader::Take(int count) {
  if (position_ + count > Size()) return std::nullopt;
  uint32_t value = 0;
  for (int i = 0; i < count; ++i, ++position_) {
    value = (value << 1) | ((bytes_[static_cast<size_t>(position_ / 8)] >> (7 - position_ % 8)) & 1);
  }
  return value;
}

std::optional<DecodedTile> DecodeTile(BitReader& reader) {
  DecodedTile out{};
  auto first = reader.Take(1);
  if (!first) return std::nullopt;
  int header = 0;
  if (*first == 1) {
    auto rest = reader.Take(2);
    if (!rest) return std::nullopt;
    header = static_cast<int>(*rest) + 1;  // 1 raw, 2 1-sim, 3 2-sim, 4 4-sim
  }
  static constexpr TileClass kClassOfHeader[] = {kSim0, kRaw, kSim1, kSim2, kSim4};
  out.tile_class = kClassOfHeader[header];
  const int references = out.tile_class == kSim1 ? 1 : out.tile_class == kSim2 ? 2 : out.tile_class == kSim4 ? 4 : 0;
  TileRow ref[4] = {};
  for (int i = 0; i < references; ++i) {
    auto r = reader.Take(8);
    if (!r) return std::nullopt;
    ref[i] = static_cast<TileRow>(*r);
  }
  for (TileRow& row : out.tile) {
    std::optional<uint32_t> bits;
    switch (out.tile_class) {
      case kRaw:
        if (!(bits = reader.Take(8))) return std::nullopt;
        row = static_cast<TileRow>(*bits);
        break;
      case kSim4:
        if (!(bits = reader.Take(2))) return std::nullopt;
        row = ref[*bits];
        break;
      case kSim0:
        if (!(bits = reader.Take(1))) return std::nullopt;
        if (*bits == 0) {
          if (!(bits = reader.Take(8))) return std::nullopt;
          row = static_cast<TileRow>(*bits);
        } else {
          if (!(bits = reader.Take(1))) return std::nullopt;
          row = *bits ? 0xFF : 0x00;
        }
        break;
      default: {  // 1-sim and 2-sim share the solid and reference codes
        if (!(bits = reader.Take(1))) return std::nullopt;
        if (*bits == 0) {
          if (!(bits = reader.Take(8))) return std::nullopt;
          row = static_cast<TileRow>(*bits);
          break;
        }
        if (out.tile_class == kSim1) {
          if (!(bits = reader.Take(1))) return std::nullopt;
          if (*bits == 1) {
            row = ref[0];
            break;
          }
          if (!(bits = reader.Take(1))) return std::nullopt;
          row = *bits ? 0xFF : 0x00;
        } else {
          if (!(bits = reader.Take(2))) return std::nullopt;
          row = *bits == 0 ? 0x00 : *bits == 1 ? 0xFF : ref[*bits - 2];
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace quillo
