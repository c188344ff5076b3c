// The compressed bits, packed: the first bit of the stream is the most
// significant bit of its first byte, which becomes the leftmost digit of
// the first " .db %" line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillo {

class BitStream {
 public:
  // Appends the low `count` bits of `bits` (1 to 57), most significant first.
  void Append(uint64_t bits, int count) {
    if (free_ > count) {
      word_ |= bits << (free_ - count);
      free_ -= count;
      return;
    }
    int rest = count - free_;
    word_ |= bits >> rest;
    words_.push_back(word_);
    free_ = 64 - rest;
    word_ = rest == 0 ? 0 : bits << free_;
  }

  int64_t Size() const { return static_cast<int64_t>(words_.size()) * 64 + (64 - free_); }

  // Appends zero bits up to a whole number of bytes.
  void PadToByte() {
    int extra = static_cast<int>((8 - Size() % 8) % 8);
    if (extra > 0) Append(0, extra);
  }

  // Byte `index` of the stream (0-based); the stream must hold it whole.
  uint8_t Byte(int64_t index) const {
    size_t word_index = static_cast<size_t>(index / 8);
    uint64_t word = word_index < words_.size() ? words_[word_index] : word_;
    return static_cast<uint8_t>(word >> (56 - 8 * (index % 8)));
  }

 private:
  std::vector<uint64_t> words_;  // full words
  uint64_t word_ = 0;            // the word being filled, from its top bit
  int free_ = 64;                // bits of word_ not yet used
};

}  // namespace quillo
