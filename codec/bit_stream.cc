/*
 * Empties or enlarges a stream's full buffer, and at the end hands out the bytes oldest first:
 * spill, buffered words, then the unfinished word.
 */
#include "codec/bit_stream.h"

#include <algorithm>
#include <vector>

namespace quillo {

void BitStream::Spill() {
  if (!make_spill_) {
    std::unique_ptr<uint64_t[]> larger(new uint64_t[2 * capacity_]);
    std::copy_n(words_.get(), used_, larger.get());
    words_ = std::move(larger);
    // The constructor keeps the capacity at 1 or more, so doubling makes room for the next word.
    capacity_ *= 2;
    return;
  }
  if (!spill_) spill_ = make_spill_();
  spill_->Write(reinterpret_cast<const uint8_t*>(words_.get()), used_ * sizeof(uint64_t));
  spilled_words_ += static_cast<int64_t>(used_);
  used_ = 0;
}

void BitStream::ReadOut(const std::function<void(const uint8_t* bytes, size_t size)>& sink) {
  if (spill_) {
    spill_->Rewind();
    std::vector<uint8_t> block(capacity_ * sizeof(uint64_t));
    for (;;) {
      const size_t got = spill_->Read(block.data(), block.size());
      if (got == 0) break;
      sink(block.data(), got);
    }
  }
  if (used_ > 0) sink(reinterpret_cast<const uint8_t*>(words_.get()), used_ * sizeof(uint64_t));
  const uint64_t tail = ToStored(word_);
  // Rounds down to whole bytes: with free_ at 44, 20 bits are in use and 2 bytes go out, without
  // the last 4 bits.
  const size_t tail_bytes = static_cast<size_t>((64 - free_) / 8);
  if (tail_bytes > 0) sink(reinterpret_cast<const uint8_t*>(&tail), tail_bytes);
}

}  // namespace quillo
