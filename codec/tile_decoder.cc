#include "codec/tile_decoder.h"

#include <array>
#include <cstring>

#include "common/bits.h"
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

// ---------------------------------------------------------------- runs of tiles

namespace {

// 64 bits from bit `position` of `bytes`, the next bit as the top bit;
// at least the top 57 are the stream's.
uint64_t LoadBits(const uint8_t* bytes, int64_t position) {
  uint64_t word;
  std::memcpy(&word, bytes + (position >> 3), sizeof word);
  return BigEndian64(word) << (position & 7);
}

// A tile's class, the length of its header, and of its header and
// references, by the first three bits of its code.
struct TileStart {
  TileClass tile_class;
  int header_length;
  int length;
};

constexpr std::array<TileStart, 8> kTileStarts = [] {
  std::array<TileStart, 8> starts{};
  for (unsigned first = 0; first < starts.size(); ++first) {
    const bool one = (first >> 2) != 0;
    const TileClass tile_class = one ? kClassAfterOne[first & 3] : kSim0;
    const int header_length = one ? 3 : 1;
    starts[first] = {tile_class, header_length, header_length + 8 * kReferenceCounts[tile_class]};
  }
  return starts;
}();

// Each class's row code lengths by the code's first two bits, a byte each
// (00 lowest). The length never depends on more bits (checked below), so
// the next row is found with shifts alone, without waiting for a lookup in
// memory.
constexpr std::array<uint32_t, kTileClassCount> kRowLengths = [] {
  std::array<uint32_t, kTileClassCount> lengths{};
  for (int c = 0; c < kTileClassCount; ++c) {
    for (unsigned first_two = 0; first_two < 4; ++first_two) {
      const unsigned length = kRowMeanings[c][first_two << (kRowLookupBits - 2)].length;
      lengths[c] |= uint32_t{length} << (8 * first_two);
    }
  }
  return lengths;
}();

constexpr bool RowLengthsFollowTheFirstTwoBits() {
  for (int c = 0; c < kTileClassCount; ++c) {
    for (unsigned bits = 0; bits < kRowMeanings[c].size(); ++bits) {
      const unsigned first_two = bits >> (kRowLookupBits - 2);
      if (((kRowLengths[c] >> (8 * first_two)) & 0xFF) != kRowMeanings[c][bits].length) return false;
    }
  }
  return true;
}
static_assert(RowLengthsFollowTheFirstTwoBits());

}  // namespace

size_t DecodeTileRows(BitReader& reader, size_t most, uint8_t* rows) {
  const uint8_t* const bytes = reader.Data();
  const int64_t last_start = reader.Size() - kFastDecodeBits;
  int64_t position = reader.Position();
  size_t count = 0;
  for (; count < most && position <= last_start; ++count, rows += kTileBytes) {
    uint64_t bits = LoadBits(bytes, position);
    const TileStart start = kTileStarts[bits >> 61];
    // Each row is picked from its candidates by its kind, without a branch:
    // byte k of `candidates` is the row of kind k (the references, the
    // solid rows), the row's own bits going into the top two bytes. The
    // four bytes after the header are taken as references whatever the
    // class: those past its own are never picked.
    static_assert(kReference1 == 0 && kAllClear == 4 && kAllSet == 5 && kLiteral == 6 && kRawRow == 7);
    const uint64_t references = ByteSwap64((bits << start.header_length) & 0xFFFFFFFF00000000ull);
    const uint64_t candidates = references | uint64_t{0xFF} << (8 * kAllSet);
    position += start.length;
    const auto& meanings = kRowMeanings[start.tile_class];
    const uint32_t lengths = kRowLengths[start.tile_class];
    // Header and references take at most 35 bits, four rows at most 36:
    // one load each.
    for (int half = 0; half < 8; half += 4) {
      bits = LoadBits(bytes, position);
      for (int i = half; i < half + 4; ++i) {
        const uint64_t next = bits >> (64 - kRowLookupBits);
        const unsigned length = (lengths >> ((bits >> 59) & 0x18)) & 0xFF;  // 8 x the first two bits
        const uint64_t all = candidates | (next & 0xFF) << (8 * kLiteral) | (next >> 1) << (8 * kRawRow);
        rows[i] = static_cast<uint8_t>(all >> (8 * meanings[next].kind));
        bits <<= length;
        position += length;
      }
    }
  }
  reader.Skip(position - reader.Position());
  return count;
}

}  // namespace quillo
