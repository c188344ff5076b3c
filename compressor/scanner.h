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
#include <string_view>
#include <vector>

#include "common/bits.h"
#include "compressor/tile_encoder.h"

namespace quillo {

class InputFile;

// The eight candidate digits, as loaded from memory, are a row.
inline bool IsBinaryRow(uint64_t digits) {
  return (digits & 0xFEFEFEFEFEFEFEFEull) == 0x3030303030303030ull;
}

// The row of eight "0"/"1" digits: the first digit becomes bit 7.
inline TileRow RowFromDigits(uint64_t digits) {
  digits = LittleEndian64(digits);
  // Each digit's low bit lands in the top byte, the first digit highest.
  return static_cast<TileRow>(((digits & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

// The place (0 to 15) of the first "%" among the 16 bytes at `bytes`, or
// 16 when there is none: one vector compare (the compiler's vector
// extension, SSE2 or NEON on the usual machines).
inline size_t FirstPercentIn16(const uint8_t* bytes) {
  typedef uint8_t Bytes16 __attribute__((vector_size(16)));
  Bytes16 v;
  std::memcpy(&v, bytes, 16);
  const auto hits = v == '%';  // 0xFF where a "%" is
  uint64_t halves[2];
  std::memcpy(halves, &hits, 16);
  if constexpr (std::endian::native == std::endian::big) {
    if (halves[0] != 0) return static_cast<size_t>(std::countl_zero(halves[0])) / 8;
    if (halves[1] != 0) return 8 + static_cast<size_t>(std::countl_zero(halves[1])) / 8;
  } else {
    if (halves[0] != 0) return static_cast<size_t>(std::countr_zero(halves[0])) / 8;
    if (halves[1] != 0) return 8 + static_cast<size_t>(std::countr_zero(halves[1])) / 8;
  }
  return 16;
}

// The first "%" in buffer[p, end), or `end`. Rows tend to stand a few
// dozen bytes apart, so the next 32 bytes are looked at directly (no call,
// and branches that a regular layout makes predictable) before memchr
// takes the long stretches.
inline size_t FindPercent(const uint8_t* buffer, size_t p, size_t end) {
  if (end - p >= 32) {
    size_t at;
    if ((at = FirstPercentIn16(buffer + p)) < 16) return p + at;
    if ((at = FirstPercentIn16(buffer + p + 16)) < 16) return p + 16 + at;
    p += 32;
  }
  const void* hit = std::memchr(buffer + p, '%', end - p);
  return hit == nullptr ? end : static_cast<size_t>(static_cast<const uint8_t*>(hit) - buffer);
}

// Scans buffer[start, end) and calls on_row for each row found. Returns
// where the scan goes on: at or past `end` (by at most one byte) when the
// block is done, or the place of a "%" whose digits are not all here yet.
template <typename OnRow>
size_t ScanBlock(const uint8_t* buffer, size_t start, size_t end, OnRow&& on_row) {
  // The "%" at q with its eight digits here: where the scan goes on.
  auto candidate = [&](size_t q) -> size_t {
    uint64_t digits;
    std::memcpy(&digits, buffer + q + 1, 8);
    if (!IsBinaryRow(digits)) return q + 2;
    on_row(RowFromDigits(digits));
    return q + 10;
  };
  size_t p = start;
  // Far from the block's end a "%" found in the next 32 bytes always has
  // its digits here, so the common case needs no bounds checks.
  while (p + 48 <= end) {
    size_t q;
    size_t at;
    if ((at = FirstPercentIn16(buffer + p)) < 16) {
      q = p + at;
    } else if ((at = FirstPercentIn16(buffer + p + 16)) < 16) {
      q = p + 16 + at;
    } else {
      const void* hit = std::memchr(buffer + p + 32, '%', end - p - 32);
      if (hit == nullptr) return end;
      q = static_cast<size_t>(static_cast<const uint8_t*>(hit) - buffer);
      if (end - q < 9) return q;
    }
    p = candidate(q);
  }
  while (p < end) {
    const size_t q = FindPercent(buffer, p, end);
    if (end - q < 9) return q;  // also no "%" at all: q is then `end`
    p = candidate(q);
  }
  return p;
}

// Drives ScanBlock over a stream of blocks, carrying an unfinished "%" and
// the byte to skip from one block into the next.
class RowScanner {
 public:
  // 64 KiB: the block is still in the core's cache when the scan reads it
  // after the system has copied it in (1 MiB blocks made that copy the
  // largest cost of the run).
  static constexpr size_t kBlockSize = 1 << 16;

  // Blocks of up to `block_size` bytes (at least 1); callers that feed small
  // blocks ask for a small buffer.
  explicit RowScanner(size_t block_size = kBlockSize)
      : block_size_(block_size < 1 ? 1 : block_size), buffer_(block_size_ + 16) {}

  // Where the next block goes and how much of it may be filled.
  uint8_t* BlockSpace() { return buffer_.data() + carry_; }
  size_t BlockCapacity() const { return block_size_; }

  // Scans the `size` bytes just put into BlockSpace().
  template <typename OnRow>
  void ScanFilled(size_t size, OnRow&& on_row) {
    if (size == 0) return;
    size_t end = carry_ + size;
    size_t start = carry_ > 0 ? 0 : skip_;
    if (start > end) start = end;
    size_t resume = ScanBlock(buffer_.data(), start, end, on_row);
    if (resume >= end) {
      skip_ = resume - end;
      carry_ = 0;
    } else {
      carry_ = end - resume;
      std::memmove(buffer_.data(), buffer_.data() + resume, carry_);
      skip_ = 0;
    }
  }

 private:
  size_t block_size_;
  std::vector<uint8_t> buffer_;
  size_t carry_ = 0;  // bytes of an unfinished candidate at the buffer's start
  size_t skip_ = 0;   // bytes of the next block the scan passes over
};

// Every row of `bytes`, fed in blocks of `block` bytes (tests feed odd sizes
// to cross the block boundaries).
std::vector<TileRow> FindTileRows(std::string_view bytes, size_t block = RowScanner::kBlockSize);

// The scan of a whole input: every eighth row completes a tile, which is
// counted and encoded at once. Rows after the last complete tile are dropped.
void ScanSource(InputFile& input, BitStream& stream, TileStats& stats);

}  // namespace quillo
