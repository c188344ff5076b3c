// Byte order for the word-at-a-time code: the compiler's byte swap where it
// has one (a single instruction), plain shifts where it has not.
#pragma once

#include <bit>
#include <cstdint>

namespace quillo {

constexpr uint64_t ByteSwap64Portable(uint64_t word) {
  uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i) {
    swapped = (swapped << 8) | (word & 0xFF);
    word >>= 8;
  }
  return swapped;
}

// The bytes of `word` in reverse order.
constexpr uint64_t ByteSwap64(uint64_t word) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(word);
#else
  return ByteSwap64Portable(word);
#endif
}

// A word as loaded from memory, read with its first byte lowest (and back):
// unchanged on a little-endian machine.
constexpr uint64_t LittleEndian64(uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) return ByteSwap64(word);
  return word;
}

// The same with the first byte highest.
constexpr uint64_t BigEndian64(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return ByteSwap64(word);
  return word;
}

}  // namespace quillo
