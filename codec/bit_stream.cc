#include "codec/bit_stream.h"

#include <vector>

namespace quillo {

void BitStream::Spill() {
  if (!scratch_) scratch_.emplace(ScratchFile::Create(beside_, order_));
  scratch_->Write(words_.get(), used_ * sizeof(uint64_t));
  spilled_words_ += static_cast<int64_t>(used_);
  used_ = 0;
}

void BitStream::ReadBytes(const std::function<void(const uint8_t* bytes, size_t size)>& sink) {
  if (scratch_) {
    scratch_->Rewind();
    std::vector<uint8_t> block(capacity_ * sizeof(uint64_t));
    for (;;) {
      size_t got = scratch_->Read(block.data(), block.size());
      if (got == 0) break;
      sink(block.data(), got);
    }
  }
  if (used_ > 0) sink(reinterpret_cast<const uint8_t*>(words_.get()), used_ * sizeof(uint64_t));
  const uint64_t tail = ToStored(word_);
  const size_t tail_bytes = static_cast<size_t>((64 - free_) / 8);
  if (tail_bytes > 0) sink(reinterpret_cast<const uint8_t*>(&tail), tail_bytes);
}

}  // namespace quillo
