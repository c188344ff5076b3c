#include "decoder/tile_decoder.h"

#include "tiles/tile_tables.h"

namespace quillo {

uint64_t BitReader::Window() const {
  const size_t first = static_cast<size_t>(position_ >> 3);
  const size_t available = bytes_.size() > first ? bytes_.size() - first : 0;
  uint64_t window = 0;
  if (available >= 8) {
    // One big-endian load; compilers turn this into a load and a byte swap.
    const uint8_t* p = bytes_.data() + first;
    for (int i = 0; i < 8; ++i) window = (window << 8) | p[i];
  } else {
    for (size_t i = 0; i < available; ++i) window |= static_cast<uint64_t>(bytes_[first + i]) << (56 - 8 * i);
  }
  // The window starts at the byte; the bits of that byte before the
  // position drop out at the top, and those of a ninth byte are not needed
  // for the at most 57 bits a caller uses.
  return window << (position_ & 7);
}

std::optional<DecodedTile> DecodeTile(BitReader& reader) {
  DecodedTile out{};
  if (reader.Left() < 1) return std::nullopt;
  const uint64_t head = reader.Window();
  int header_length = 1;
  out.tile_class = kSim0;
  if (head >> 63) {
    header_length = 3;
    out.tile_class = kClassAfterOne[(head >> 61) & 3];
  }
  if (reader.Left() < header_length) return std::nullopt;
  reader.Skip(header_length);

  TileRow ref[4] = {};
  for (int i = 0; i < kReferenceCounts[out.tile_class]; ++i) {
    auto bits = reader.Take(8);
    if (!bits) return std::nullopt;
    ref[i] = static_cast<TileRow>(*bits);
  }

  const auto& meanings = kRowMeanings[out.tile_class];
  for (TileRow& row : out.tile) {
    const unsigned bits = static_cast<unsigned>(reader.Window() >> (64 - kRowLookupBits));
    const RowMeaning meaning = meanings[bits];
    if (reader.Left() < meaning.length) return std::nullopt;
    reader.Skip(meaning.length);
    switch (meaning.kind) {
      case kAllClear: row = 0x00; break;
      case kAllSet: row = 0xFF; break;
      case kLiteral: row = static_cast<TileRow>(bits); break;
      case kRawRow: row = static_cast<TileRow>(bits >> 1); break;
      default: row = ref[meaning.kind - kReference1]; break;
    }
  }
  return out;
}

}  // namespace quillo
