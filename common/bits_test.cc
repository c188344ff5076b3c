/*
 * Runs the built-in and the portable byte swap over one table, then both byte-order helpers on a
 * word copied from memory.
 */
#include "common/bits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillo {
namespace {

TEST(BitsTest, ByteSwapAndByteOrder) {
  struct Case {
    uint64_t word;
    uint64_t swapped;
  };
  const Case cases[] = {
      {0, 0},
      {0x0102030405060708ull, 0x0807060504030201ull},
      {0xFF, 0xFF00000000000000ull},
      {0x8000000000000001ull, 0x0100000000000080ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteSwap64(c.word), c.swapped) << std::hex << c.word;
    EXPECT_EQ(ByteSwap64Portable(c.word), c.swapped) << std::hex << c.word;
  }
  // Loaded from memory, the first byte is the lowest or the highest.
  const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint64_t loaded;
  // memcpy gives the word the machine's own byte order, so on a little- or big-endian machine
  // exactly one of the two helpers has to swap.
  std::memcpy(&loaded, bytes, sizeof loaded);
  EXPECT_EQ(LittleEndian64(loaded), 0x0807060504030201ull);
  EXPECT_EQ(BigEndian64(loaded), 0x0102030405060708ull);
}

}  // namespace
}  // namespace quillo
