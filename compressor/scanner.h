// The byte scan for tile rows. A row is a "%" followed by eight bytes each
// "0" or "1", wherever it stands. After a row the scan goes on two bytes
// past its last digit (the byte right after the digits is never examined);
// after a "%" that starts no row it goes on two bytes past the "%". A row
// whose digits would run past the end of the input is no row.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "codec/tile_encoder.h"
#include "common/bits.h"
#include "common/byte_io.h"
#include "tiles/tile_text.h"

namespace quillo {

class InputFile;

// Where a scan of a range of bytes ended.
struct RangeScan {
  size_t next;  // the position examined next: at the range's limit or past it
  size_t rows;  // rows written
};

// Bytes past a range's limit that its scan may read: the digits of a "%"
// just before the limit, and the rest of a 64-byte window.
inline constexpr size_t kScanLookAhead = 128;

// Room for the rows of a range of `size` positions (each row but the last
// takes ten of them), and one more: rows are written before they are known
// to be rows.
inline constexpr size_t RowRoom(size_t size) { return size / 10 + 2; }

// The scan of the positions [start, limit) of `bytes`, the one at `start`
// examined: the rows found go to `rows`. Each "%" examined is a row or
// not, which says where the scan goes on; the bytes in between are skipped
// 64 at a time, `percent_mask` giving the "%" among 64 bytes as bits (byte
// i at bit i), the one part that is made for each kind of CPU.
template <typename PercentMask>
[[gnu::always_inline]] inline RangeScan ScanWindows(const uint8_t* bytes, size_t start, size_t limit,
                                                    TileRow* rows, PercentMask percent_mask) {
  size_t found = 0;
  size_t next = start;
  for (size_t window = start; window < limit; window += 64) {
    uint64_t percents = percent_mask(bytes + window);
    if (limit - window < 64) percents &= (uint64_t{1} << (limit - window)) - 1;
    // What a row or "%" of the window before passed over.
    if (next > window) percents &= ~uint64_t{0} << (next - window);
    if (percents == 0) continue;
    // Every "%" of the window taken as examined, each checked apart from
    // the others: right unless one stands where the one before it has the
    // scan pass over (the byte after a row, the byte after a "%" that
    // starts no row), which is rare.
    const size_t found_before = found;
    uint64_t row_starts = 0;
    for (uint64_t each = percents; each != 0; each &= each - 1) {
      const int bit = std::countr_zero(each);
      uint64_t digits;
      std::memcpy(&digits, bytes + window + static_cast<size_t>(bit) + 1, 8);
      const bool row = IsBinaryRow(digits);
      rows[found] = RowFromDigits(digits);
      found += row;
      row_starts |= uint64_t{row} << bit;
    }
    const uint64_t passed_over = row_starts << 9 | (percents & ~row_starts) << 1;
    if ((percents & passed_over) == 0) {
      const int last = 63 - std::countl_zero(percents);
      next = window + static_cast<size_t>(last) + ((row_starts >> last) & 1 ? 10 : 2);
      continue;
    }
    // The plain way: one "%" after another, each deciding where the scan
    // goes on.
    found = found_before;
    while (percents != 0) {
      const size_t at = window + static_cast<size_t>(std::countr_zero(percents));
      uint64_t digits;
      std::memcpy(&digits, bytes + at + 1, 8);
      const bool row = IsBinaryRow(digits);
      rows[found] = RowFromDigits(digits);
      found += row;
      next = at + (row ? 10 : 2);
      const size_t passed = next - window;
      percents = passed >= 64 ? 0 : percents & (~uint64_t{0} << passed);
    }
  }
  return {next > limit ? next : limit, found};
}

// The "%" among the 64 bytes at `bytes`, eight bytes at a time in a word:
// for any CPU.
inline uint64_t PercentMaskPortable(const uint8_t* bytes) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t mask = 0;
  for (size_t i = 0; i < 8; ++i) {
    uint64_t word;
    std::memcpy(&word, bytes + 8 * i, 8);
    word = LittleEndian64(word);
    word ^= 0x0101010101010101ull * static_cast<uint8_t>(kRowMark);  // "%" bytes become 0
    // The high bit of each zero byte, exactly (no borrows between bytes),
    // then those eight bits gathered into one byte.
    const uint64_t zero = ~(((word & kLow7) + kLow7) | word) & ~kLow7;
    mask |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << (8 * i);
  }
  return mask;
}

// A scan of a range as above, in one version of the "%" search.
using RangeScanner = RangeScan (*)(const uint8_t* bytes, size_t start, size_t limit, TileRow* rows);

struct NamedRangeScanner {
  std::string_view name;
  RangeScanner scan;
};

// Every version this CPU runs, the portable one first (the tests check
// each against the plain byte-by-byte scan); the last is the fastest.
std::vector<NamedRangeScanner> RangeScanners();

// The fastest version this CPU runs.
RangeScanner BestRangeScanner();

// Every row of `bytes`, taken in chunks of `chunk` bytes as the tool takes
// its input (tests take small chunks to cross chunk edges everywhere).
std::vector<TileRow> FindTileRows(std::string_view bytes, size_t chunk = 1 << 16,
                                  RangeScanner scanner = BestRangeScanner());

struct ScanOptions {
  // The input is read, scanned and encoded in pieces of this size: small
  // enough that a chunk, its rows and its bits stay in one core's cache
  // from the read to the encoding, large enough that the reads cost little
  // more than one large read.
  size_t chunk_size = size_t{1} << 18;
  // Threads that read, scan and encode, the caller's own among them; 0:
  // one for each processor the run may use, up to eight.
  int workers = 0;
  // When set, the rows of the complete tiles go here, in order, instead of
  // being encoded (the stream is then left alone).
  OnTiles on_tiles = {};
};

// The scan of a whole input: every eighth row completes a tile, which is
// counted and encoded. Rows after the last complete tile are dropped.
// The chunks are read one after another, in order.
void ScanSource(const ReadBytes& read, BitStream& stream, TileStats& stats, const ScanOptions& options = {});
// The same for an input of `length` bytes whose chunks the workers read at
// their places, side by side. The first chunk that comes back short ends
// the input: nothing after it is taken, whatever a later read gives.
void ScanSource(const ReadBytesAt& read_at, uint64_t length, BitStream& stream, TileStats& stats,
                const ScanOptions& options = {});
// A file with a length is read at its places, any other in order.
void ScanSource(InputFile& input, BitStream& stream, TileStats& stats, const ScanOptions& options = {});

}  // namespace quillo
