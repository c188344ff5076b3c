#include "decoder/tile_decoder.h"

#include <array>

namespace quillo {
namespace {

// What a row code stands for.
enum RowKind : uint8_t {
  kReference1,  // kReference1 + i: reference i + 1
  kAllClear = 4,
  kAllSet,
  kLiteral,  // "0" and the row: the row is the low 8 of the 9 bits looked at
  kRawRow,   // the row itself: the top 8 of the 9 bits
};

struct RowCode {
  uint8_t length;
  RowKind kind;
};

// Every class's row codes, looked up by the next 9 bits (the longest code),
// so that a row takes one lookup whatever its code.
using RowCodeTable = std::array<std::array<RowCode, 512>, kTileClassCount>;

constexpr RowCode RowCodeFor(TileClass tile_class, unsigned bits) {
  const unsigned b1 = (bits >> 8) & 1, b2 = (bits >> 7) & 1, b3 = (bits >> 6) & 1;
  switch (tile_class) {
    case kRaw: return {8, kRawRow};
    case kSim0:
      if (b1 == 0) return {9, kLiteral};
      return {2, b2 ? kAllSet : kAllClear};
    case kSim1:
      if (b1 == 0) return {9, kLiteral};
      if (b2 == 1) return {2, kReference1};
      return {3, b3 ? kAllSet : kAllClear};
    case kSim2:
      if (b1 == 0) return {9, kLiteral};
      if (b2 == 0) return {3, b3 ? kAllSet : kAllClear};
      return {3, static_cast<RowKind>(kReference1 + b3)};
    case kSim4: return {2, static_cast<RowKind>(kReference1 + ((bits >> 7) & 3))};
    case kTileClassCount: break;
  }
  return {0, kRawRow};
}

constexpr RowCodeTable MakeRowCodes() {
  RowCodeTable table{};
  for (int c = 0; c < kTileClassCount; ++c) {
    for (unsigned bits = 0; bits < 512; ++bits) table[c][bits] = RowCodeFor(static_cast<TileClass>(c), bits);
  }
  return table;
}

constexpr RowCodeTable kRowCodes = MakeRowCodes();

// After a first bit "1", the next two bits name the class.
constexpr TileClass kClassAfterOne[] = {kRaw, kSim1, kSim2, kSim4};
constexpr int kReferenceCount[kTileClassCount] = {0, 0, 1, 2, 4};

}  // namespace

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
  for (int i = 0; i < kReferenceCount[out.tile_class]; ++i) {
    auto bits = reader.Take(8);
    if (!bits) return std::nullopt;
    ref[i] = static_cast<TileRow>(*bits);
  }

  const auto& codes = kRowCodes[out.tile_class];
  for (TileRow& row : out.tile) {
    const unsigned bits = static_cast<unsigned>(reader.Window() >> 55);
    const RowCode code = codes[bits];
    if (reader.Left() < code.length) return std::nullopt;
    reader.Skip(code.length);
    switch (code.kind) {
      case kAllClear: row = 0x00; break;
      case kAllSet: row = 0xFF; break;
      case kLiteral: row = static_cast<TileRow>(bits); break;
      case kRawRow: row = static_cast<TileRow>(bits >> 1); break;
      default: row = ref[code.kind - kReference1]; break;
    }
  }
  return out;
}

}  // namespace quillo
