// The "%" search of the scan in the vector instructions of x86-64: SSE2,
// which every such CPU has, and AVX2 where the CPU has it (asked at run
// time). Other CPUs take the portable search of scanner.h.
#include <vector>

#include "compressor/scanner.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define QUILLO_X86_VECTORS 1
#endif

namespace quillo {
namespace {

// RangeScanner is a plain function pointer, so each mask is bound to the ScanWindows template in a
// function of its own.
RangeScan ScanPortable(const uint8_t* bytes, size_t start, size_t limit, TileRow* rows) {
  return ScanWindows(bytes, start, limit, rows, PercentMaskPortable);
}

#ifdef QUILLO_X86_VECTORS

inline uint64_t PercentMaskSse2(const uint8_t* bytes) {
  const __m128i percent = _mm_set1_epi8(kRowMark);
  uint64_t mask = 0;
  for (size_t i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    // Each step yields 16 bits, byte i at bit i. A "%" at byte 35 is found in step 2 at bit 3 and
    // lands at 32 + 3 = 35.
    mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, percent)))} << (16 * i);
  }
  return mask;
}

RangeScan ScanSse2(const uint8_t* bytes, size_t start, size_t limit, TileRow* rows) {
  return ScanWindows(bytes, start, limit, rows, PercentMaskSse2);
}

// Compiled for instructions the CPU may lack, so it may run only after HasAvx2() has said yes.
[[gnu::target("avx2,bmi,bmi2")]] inline uint64_t PercentMaskAvx2(const uint8_t* bytes) {
  const __m256i percent = _mm256_set1_epi8(kRowMark);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
  // The mask comes back as a signed int, negative when byte 31 matches. The unsigned cast keeps
  // sign extension from filling the upper half of the result.
  const uint32_t low_mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, percent)));
  const uint32_t high_mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, percent)));
  return uint64_t{high_mask} << 32 | low_mask;
}

// Carries the same targets as the mask function, so that the mask can be inlined into the scan
// loop.
[[gnu::target("avx2,bmi,bmi2")]] RangeScan ScanAvx2(const uint8_t* bytes, size_t start, size_t limit,
                                                    TileRow* rows) {
  return ScanWindows(bytes, start, limit, rows, PercentMaskAvx2);
}

// Asks for all three features because the functions above are compiled for all three.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

#endif

}  // namespace

std::vector<NamedRangeScanner> RangeScanners() {
  std::vector<NamedRangeScanner> scanners = {{"portable", ScanPortable}};
#ifdef QUILLO_X86_VECTORS
  // Order matters: BestRangeScanner() takes the last entry.
  scanners.push_back({"SSE2", ScanSse2});
  if (HasAvx2()) scanners.push_back({"AVX2", ScanAvx2});
#endif
  return scanners;
}

RangeScanner BestRangeScanner() {
  // Static, so the CPU is asked on the first call only.
  static const RangeScanner best = RangeScanners().back().scan;
  return best;
}

}  // namespace quillo
