#include "codec/tile_encoder.h"

#include <bit>
#include <cstring>
#include <utility>

#include "common/bits.h"
#include "tiles/tile_tables.h"

namespace quillo {
namespace {

// The whole tile is looked at as one word, row i in byte ("lane") i, so
// that rows are compared eight at a time with few branches: a tile's class
// and code follow from a handful of lane masks.

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kOnes = 0x0101010101010101ull;

// Calls step(i) for i = first .. first + count - 1, written out in full so
// that every shift and rotation is a constant (these loops are the hot path).
template <int first, int... offset, typename Step>
void Unrolled(std::integer_sequence<int, offset...>, Step&& step) {
  (step(first + offset), ...);
}

uint64_t RowsWord(const Tile& tile) {
  uint64_t rows;
  std::memcpy(&rows, tile.data(), sizeof rows);
  return LittleEndian64(rows);
}

// The high bit of each lane of `t` that is zero, exactly (no false hits
// from borrows between lanes).
uint64_t ZeroLanes(uint64_t t) { return ~(((t & kLow7) + kLow7) | t) & ~kLow7; }

// Lane flags (high bits) as eight bits, lane 0 lowest.
unsigned LaneBits(uint64_t flags) {
  return static_cast<unsigned>(((flags >> 7) * 0x0102040810204080ull) >> 56);
}

// Lane flags where the row equals `value`.
uint64_t LanesEqualTo(uint64_t rows, TileRow value) { return ZeroLanes(rows ^ (uint64_t{value} * kOnes)); }

// Whether the lane flags `flags` mark more than `count` lanes: each step
// clears the lowest flag.
bool MoreThan(uint64_t flags, int count) {
  for (int i = 0; i < count; ++i) flags &= flags - 1;
  return flags != 0;
}

// What the class choice and the code need: the references the class uses
// with the rows they stand for, and the solid rows, all as lane flags.
struct TileAnalysis {
  std::array<TileRow, 4> references{};
  std::array<uint64_t, 4> reference_lanes{};
  uint64_t clear_lanes = 0;
  uint64_t set_lanes = 0;
  int reference_count = 0;
  TileClass tile_class = kRaw;
};

TileAnalysis Analyse(uint64_t rows) {
  TileAnalysis a;
  // Each row against the row k places above it (cyclically): `repeated`
  // marks rows with an equal row anywhere, `below_equal` rows with an equal
  // row above them, so that the unmarked ones are first occurrences.
  uint64_t repeated = 0;
  uint64_t below_equal = 0;
  // Distances k and 8 - k compare the same pairs of rows, so four compares
  // give all seven: the lanes of the one are the other's moved by k.
  Unrolled<1>(std::make_integer_sequence<int, 4>{}, [&](int k) {
    const uint64_t same = ZeroLanes(rows ^ std::rotl(rows, 8 * k));  // row i == row i - k
    const uint64_t mirrored = std::rotr(same, 8 * k);                // row i == row i + k
    repeated |= same | mirrored;
    below_equal |= same & (~uint64_t{0} << (8 * k));
    if (k < 4) below_equal |= mirrored & (~uint64_t{0} << (8 * (8 - k)));
  });
  a.clear_lanes = ZeroLanes(rows);
  a.set_lanes = ZeroLanes(~rows);
  const uint64_t solid = a.clear_lanes | a.set_lanes;
  // References: non-solid values seen at least twice, in the order of their
  // topmost rows. At most four values can occur twice in eight rows.
  auto& lanes = a.reference_lanes;
  for (unsigned firsts = LaneBits(repeated & ~below_equal & ~solid); firsts != 0; firsts &= firsts - 1) {
    const TileRow value = static_cast<TileRow>(rows >> (8 * std::countr_zero(firsts)));
    lanes[a.reference_count] = LanesEqualTo(rows, value);
    a.references[a.reference_count] = value;
    ++a.reference_count;
  }
  if (a.reference_count == 3) {
    // Three references have no class: keep the two that cover more. A first
    // reference seen only twice gives way to the other two; seen three
    // times or more, it stays and the third goes.
    if (!MoreThan(lanes[0], 2)) {
      a.references[0] = a.references[1];
      a.references[1] = a.references[2];
      lanes[0] = lanes[1];
      lanes[1] = lanes[2];
    }
    lanes[2] = 0;
    a.reference_count = 2;
  }
  const uint64_t covered = solid | lanes[0] | lanes[1];
  // Raw wherever the class's own code would be at least 67 bits.
  switch (a.reference_count) {
    case 0: a.tile_class = solid != 0 ? kSim0 : kRaw; break;
    case 1: a.tile_class = MoreThan(covered, 2) ? kSim1 : kRaw; break;
    case 2: a.tile_class = MoreThan(covered, 4) ? kSim2 : kRaw; break;
    default: a.tile_class = kSim4; break;
  }
  return a;
}

// Codes gathered in a word before they go to the stream; a tile needs at
// most three such words' worth of appends.
struct CodeWord {
  uint64_t bits = 0;
  int length = 0;
  void Put(uint64_t code, int count) {
    bits = (bits << count) | code;
    length += count;
  }
  void Put(TileCode code) { Put(code.bits, code.length); }
  void AppendTo(BitStream& stream) const {
    if (length > 0) stream.Append(bits, length);
  }
};

// Rows 0-3 go into `head` after the header and references (at most 55
// bits in all), rows 4-7 into `tail` (at most 36).
void PutRows(CodeWord& head, CodeWord& tail, uint64_t rows, const TileAnalysis& a,
             const RowCodeTable& codes) {
  // Each row's RowFlags in the low four bits of its lane: the lane flags
  // (bit 7) moved down to kClearRow, kSetRow, kReference1Row, kReference2Row.
  const uint64_t kinds =
      (a.clear_lanes >> 7) | (a.set_lanes >> 6) | (a.reference_lanes[0] >> 5) | (a.reference_lanes[1] >> 4);
  Unrolled<0>(std::make_integer_sequence<int, 8>{}, [&](int i) {
    const unsigned kind = static_cast<unsigned>(kinds >> (8 * i)) & 0x0F;
    const TileCode code = codes[kind];
    const unsigned other = kind == kOtherRow ? static_cast<TileRow>(rows >> (8 * i)) : 0;
    (i < 4 ? head : tail).Put(code.bits | other, code.length);
  });
}

}  // namespace

TileClass ClassifyTile(const Tile& tile) { return Analyse(RowsWord(tile)).tile_class; }

void CompressTile(const Tile& tile, BitStream& stream, TileStats& stats) {
  CompressTileRows(RowsWord(tile), stream, stats);
}

void CompressTileRows(uint64_t rows, BitStream& stream, TileStats& stats) {
  const TileAnalysis a = Analyse(rows);
  ++stats.classes[a.tile_class];
  const auto& ref = a.references;
  CodeWord head;
  CodeWord tail;
  switch (a.tile_class) {
    case kRaw:
      // The header and the 64 row bits, row 0 first.
      stream.Append(kHeaderCodes[kRaw].bits, kHeaderCodes[kRaw].length);
      stream.Append(ByteSwap64(rows), 64);
      return;
    case kSim0:
      head.Put(kHeaderCodes[kSim0]);
      PutRows(head, tail, rows, a, kSim0RowCodes);
      break;
    case kSim1:
      head.Put(kHeaderCodes[kSim1]);
      head.Put(ref[0], 8);
      PutRows(head, tail, rows, a, kSim1RowCodes);
      break;
    case kSim2:
      head.Put(kHeaderCodes[kSim2]);
      head.Put((ref[0] << 8) | ref[1], 16);
      PutRows(head, tail, rows, a, kSim2RowCodes);
      break;
    case kSim4:
      // Every row is one of the four references: its index in two bits.
      head.Put(kHeaderCodes[kSim4]);
      head.Put((uint64_t{ref[0]} << 24) | (uint64_t{ref[1]} << 16) | (uint64_t{ref[2]} << 8) | ref[3], 32);
      {
        // Each row's index in the low two bits of its lane.
        const uint64_t indexes =
            (a.reference_lanes[1] >> 7) | (a.reference_lanes[2] >> 6) | ((a.reference_lanes[3] >> 7) * 3);
        Unrolled<0>(std::make_integer_sequence<int, 8>{},
                    [&](int i) { head.Put(static_cast<unsigned>(indexes >> (8 * i)) & 3, kSim4RowBits); });
      }
      break;
    case kTileClassCount: return;
  }
  head.AppendTo(stream);
  tail.AppendTo(stream);
}

}  // namespace quillo
