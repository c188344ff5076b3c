#include "codec/bit_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/reference_tile_code.h"

namespace quillo {
namespace {

// A spill in memory, beside the tools' scratch file: what the stream does
// with its spill, seen apart from any file.
class MemorySpill final : public BitSpill {
 public:
  void Write(const uint8_t* bytes, size_t size) override { bytes_.insert(bytes_.end(), bytes, bytes + size); }
  void Rewind() override { at_ = 0; }
  size_t Read(uint8_t* buffer, size_t size) override {
    const size_t count = std::min(size, bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return count;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// Each buffer size, once with a spill and once without one (the buffer
// grows).
std::vector<std::pair<size_t, MakeSpill>> Kinds(std::initializer_list<size_t> memory_words) {
  std::vector<std::pair<size_t, MakeSpill>> kinds;
  for (const size_t words : memory_words) {
    kinds.emplace_back(words, [] { return std::make_unique<MemorySpill>(); });
    kinds.emplace_back(words, MakeSpill());
  }
  return kinds;
}

// Appends of every length, through a buffer of a few words so that it
// spills (or grows) many times, read back against the plain bits.
TEST(BitStreamTest, SpilledOrGrownStreamReadsBackEveryBitInOrder) {
  std::mt19937_64 random(5);
  for (const auto& [memory_words, spill] : Kinds({1, 3, 64})) {
    BitStream stream(spill, memory_words);
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
      const int count = 1 + static_cast<int>(random() % 64);
      const uint64_t bits = count == 64 ? random() : random() & ((uint64_t{1} << count) - 1);
      stream.Append(bits, count);
      for (int b = count - 1; b >= 0; --b) expected.push_back((bits >> b) & 1 ? '1' : '0');
    }
    stream.PadToByte();
    expected.resize((expected.size() + 7) / 8 * 8, '0');
    ASSERT_EQ(stream.Size(), static_cast<int64_t>(expected.size()));
    std::string got;
    stream.ReadOut([&](const uint8_t* bytes, size_t size) {
      for (size_t i = 0; i < size; ++i) got += testing::TextOfRow(bytes[i]);
    });
    EXPECT_EQ(got, expected) << memory_words << " words in memory" << (spill ? ", spilled" : "");
  }
}

// Streams encoded apart, of every length (none, part of a word, whole
// words), joined at every bit offset, also where the joined stream spills
// or grows: the plain bits one after the other.
TEST(BitStreamTest, JoinedStreamsReadBackAsOne) {
  std::mt19937_64 random(9);
  for (const auto& [memory_words, spill] : Kinds({1, 3, BitStream::kMemoryWords})) {
    BitStream joined(spill, memory_words);
    BitStream part({}, 8);
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
      part.Clear();
      const int length = i % 7 == 0 ? 64 * static_cast<int>(random() % 4) : static_cast<int>(random() % 300);
      for (int done = 0; done < length;) {
        const int count = std::min(length - done, 1 + static_cast<int>(random() % 64));
        const uint64_t bits = count == 64 ? random() : random() & ((uint64_t{1} << count) - 1);
        part.Append(bits, count);
        for (int b = count - 1; b >= 0; --b) expected.push_back((bits >> b) & 1 ? '1' : '0');
        done += count;
      }
      joined.AppendStream(part);
    }
    joined.PadToByte();
    expected.resize((expected.size() + 7) / 8 * 8, '0');
    std::string got;
    joined.ReadOut([&](const uint8_t* bytes, size_t size) {
      for (size_t i = 0; i < size; ++i) got += testing::TextOfRow(bytes[i]);
    });
    EXPECT_TRUE(got == expected) << memory_words << " words in memory" << (spill ? ", spilled" : "");
  }
}

TEST(BitStreamTest, StreamOfFewerBitsThanAWord) {
  for (int count : {0, 1, 7, 8, 9, 63}) {
    BitStream stream({}, 2);
    for (int i = 0; i < count; ++i) stream.Append(1, 1);
    stream.PadToByte();
    std::string got;
    stream.ReadOut([&](const uint8_t* bytes, size_t size) {
      for (size_t i = 0; i < size; ++i) got += testing::TextOfRow(bytes[i]);
    });
    std::string expected(static_cast<size_t>(count), '1');
    expected.resize((expected.size() + 7) / 8 * 8, '0');
    EXPECT_EQ(got, expected) << count << " bits";
  }
}

}  // namespace
}  // namespace quillo
