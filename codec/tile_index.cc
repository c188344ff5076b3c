/*
 * Builds an index of where tiles' codes start in a stream, and checks an existing index against
 * its stream. An index is one byte with log2 of the spacing, then a 16-bit bit offset, low byte
 * first, for the first tile of each block. A code's length shows only by decoding it, so both
 * directions get the true offsets from TileCodeStarts, which walks the stream tile by tile. A list
 * shorter than tile_count + 1 is how it reports a stream that ends too soon.
 */
#include "codec/tile_index.h"

#include <string>
#include <utility>

#include "codec/tile_decoder.h"
#include "tiles/tile_format.h"

namespace quillo {

bool IsIndexSpacing(int64_t spacing) {
  // A power of two has a single bit set, so clearing its lowest bit leaves 0: 16 & 15 is 0, but 12
  // & 11 is 8. The lower bound is needed because 0 would pass that test.
  return spacing >= 1 && spacing <= (int64_t{1} << kLargestIndexSpacingLog2) &&
         (spacing & (spacing - 1)) == 0;
}

namespace {

// Where each of the first `tile_count` tiles' codes starts in `stream`, and
// where the last ends: tile_count + 1 bit offsets; fewer where the stream
// ends inside one of the codes.
std::vector<int64_t> TileCodeStarts(std::span<const uint8_t> stream, int64_t tile_count) {
  BitReader reader(stream);
  std::vector<int64_t> starts;
  starts.reserve(static_cast<size_t>(tile_count) + 1);
  starts.push_back(0);
  // The count is tested first, so nothing after the last wanted tile is decoded. After a failed
  // decode the reader's position is unspecified and is not stored.
  for (int64_t t = 0; t < tile_count && DecodeTile(reader); ++t) starts.push_back(reader.Position());
  return starts;
}

// The empty vector is the sign of refusal; the reason is stored only if the caller passed a place
// for it.
std::vector<uint8_t> Refused(IndexRefusal* refusal, IndexRefusal::Kind kind, std::string message = {}) {
  if (refusal != nullptr) *refusal = {kind, std::move(message)};
  return {};
}

// Exact only for powers of two, which the caller has checked by then: 8 gives 3.
int Log2(int64_t spacing) {
  int log = 0;
  while ((int64_t{1} << log) < spacing) ++log;
  return log;
}

// Rounds up so that a last, partly filled block has its entry: 9 tiles in blocks of 4 take 3; no
// tiles take none.
int64_t EntryCount(int64_t tile_count, int64_t spacing) { return (tile_count + spacing - 1) / spacing; }

}  // namespace

std::string TooLongToIndex(int64_t tiles, int64_t bits) {
  return "too long to index: its " + std::to_string(tiles) + " tiles take " + std::to_string(bits) +
         " bits and an index reaches bit " + std::to_string(kLongestIndexedStreamBits);
}

std::vector<uint8_t> BuildTileIndex(std::span<const uint8_t> stream, int64_t tile_count, int64_t spacing,
                                    IndexRefusal* refusal) {
  // Must come before the loop below, which would never advance with a spacing of 0.
  if (!IsIndexSpacing(spacing)) {
    return Refused(
        refusal, IndexRefusal::kSpacing,
        "an index takes an entry every 1, 2, 4, 8, 16, 32, 64 or 128 tiles, not " + std::to_string(spacing));
  }
  const std::vector<int64_t> starts = TileCodeStarts(stream, tile_count);
  if (starts.size() != static_cast<size_t>(tile_count) + 1) return Refused(refusal, IndexRefusal::kCutShort);
  // The end of the last code is tested, not just the last entry's offset. The search below needs
  // no bound of its own, since this last element stops it.
  if (starts.back() > kLongestIndexedStreamBits) {
    // The tiles whose codes all end within the reach of a 16-bit offset.
    int64_t reachable = 0;
    while (starts[static_cast<size_t>(reachable) + 1] <= kLongestIndexedStreamBits) ++reachable;
    return Refused(refusal, IndexRefusal::kTooLong,
                   TooLongToIndex(tile_count, starts.back()) + ", enough for the first " +
                       std::to_string(reachable) + " tiles at most");
  }
  std::vector<uint8_t> index{static_cast<uint8_t>(Log2(spacing))};
  for (int64_t t = 0; t < tile_count; t += spacing) {
    // The cast loses nothing: offsets only grow, and the last was checked above.
    const auto offset = static_cast<uint16_t>(starts[static_cast<size_t>(t)]);
    index.push_back(static_cast<uint8_t>(offset & 0xFF));
    index.push_back(static_cast<uint8_t>(offset >> 8));
  }
  return index;
}

std::optional<std::string> TileIndexFault(std::span<const uint8_t> stream, int64_t tile_count,
                                          std::span<const uint8_t> index) {
  // The order of the checks matters: each makes the next one's reads valid, from the first byte to
  // the shift by it and then the entries.
  if (index.empty()) return "the index is empty; its first byte is log2 of the tiles a block";
  if (index[0] > kLargestIndexSpacingLog2) {
    return "the index's first byte is " + std::to_string(index[0]) + "; log2 of the tiles a block is 0 to " +
           std::to_string(kLargestIndexSpacingLog2);
  }
  const int64_t spacing = int64_t{1} << index[0];
  const int64_t entries = EntryCount(tile_count, spacing);
  const auto size = static_cast<int64_t>(index.size());
  // With the exact size known, the loop below cannot read past the index: 9 tiles in blocks of 4
  // take 1 + 2 * 3 = 7 bytes.
  if (size != 1 + 2 * entries) {
    return "the index holds " + std::to_string(size) + " bytes; " + std::to_string(tile_count) +
           " tiles in blocks of " + std::to_string(spacing) + " take " + std::to_string(1 + 2 * entries);
  }
  const std::vector<int64_t> starts = TileCodeStarts(stream, tile_count);
  if (starts.size() != static_cast<size_t>(tile_count) + 1) {
    // The list holds 0 and one end for each whole code, so its size less one is the number of the
    // tile cut short.
    return "the stream ends inside the code of tile " + std::to_string(starts.size() - 1);
  }
  for (int64_t e = 0; e < entries; ++e) {
    const auto at = static_cast<size_t>(1 + 2 * e);
    // The shift binds tighter than the or: bytes 0x34, 0x12 give 0x1234.
    const int64_t stated = index[at] | index[at + 1] << 8;
    const int64_t tile = e * spacing;
    if (stated != starts[static_cast<size_t>(tile)]) {
      return "index entry " + std::to_string(e) + " (tile " + std::to_string(tile) + ") says bit " +
             std::to_string(stated) + "; the tile's code starts at bit " +
             std::to_string(starts[static_cast<size_t>(tile)]);
    }
  }
  return std::nullopt;
}

}  // namespace quillo
