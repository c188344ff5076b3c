// The compressed bits, packed: the first bit of the stream is the most
// significant bit of its first byte, which becomes the leftmost digit of
// the first " .db %" line.
//
// The whole stream is needed at the end of the run (the statistics line
// comes before the data lines), but memory can stay flat: a bounded buffer
// holds the newest bytes, and each time it fills they go to a spill that
// the caller gives (the tools' is an unnamed scratch file:
// compressor/scratch_spill.h), read back in order when the stream is
// written out. Without a spill the buffer grows to hold the whole stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "common/bits.h"

namespace quillo {

// Where the full words of a stream wait, in order, once its buffer is full,
// until the stream is read out. Its failures (a full disk, say) are its
// own: they pass through the stream to its caller.
class BitSpill {
 public:
  virtual ~BitSpill() = default;
  // Takes all `size` bytes, after those before.
  virtual void Write(const uint8_t* bytes, size_t size) = 0;
  // Back to the first byte, for Read.
  virtual void Rewind() = 0;
  // The next bytes, at most `size`; 0 at the end.
  virtual size_t Read(uint8_t* buffer, size_t size) = 0;
};

// Makes the spill, the first time a stream needs one.
using MakeSpill = std::function<std::unique_ptr<BitSpill>()>;

class BitStream {
 public:
  // 1 MiB in memory: small inputs never spill.
  static constexpr size_t kMemoryWords = size_t{1} << 17;

  // `make_spill` takes the full words each time `memory_words` of them fill
  // the buffer (tests make it small); without one the buffer grows.
  explicit BitStream(MakeSpill make_spill = {}, size_t memory_words = kMemoryWords)
      : make_spill_(std::move(make_spill)),
        capacity_(memory_words < 1 ? 1 : memory_words),
        words_(new uint64_t[capacity_]) {}

  // Appends the low `count` bits of `bits` (1 to 64), most significant
  // first; the bits above `count` must be 0.
  void Append(uint64_t bits, int count) {
    if (count < free_) {
      word_ |= bits << (free_ - count);
      free_ -= count;
      return;
    }
    const int rest = count - free_;  // 0 to 63
    word_ |= bits >> rest;
    PushWord(word_);
    free_ = 64 - rest;
    word_ = rest == 0 ? 0 : bits << free_;
  }

  // Appends the whole of `other`, which has never spilled: streams encoded
  // apart are joined in order.
  void AppendStream(const BitStream& other) {
    for (size_t i = 0; i < other.used_; ++i) Append(FromStored(other.words_[i]), 64);
    if (other.free_ < 64) Append(other.word_ >> other.free_, 64 - other.free_);
  }

  // Empties a stream that has never spilled, for reuse.
  void Clear() {
    used_ = 0;
    word_ = 0;
    free_ = 64;
  }

  int64_t Size() const { return (spilled_words_ + static_cast<int64_t>(used_)) * 64 + (64 - free_); }

  // Appends zero bits up to a whole number of bytes.
  void PadToByte() {
    int extra = static_cast<int>((8 - Size() % 8) % 8);
    if (extra > 0) Append(0, extra);
  }

  // Byte `index` (0-based) of a stream that has never spilled; the stream
  // must hold the byte whole.
  uint8_t Byte(int64_t index) const {
    size_t word_index = static_cast<size_t>(index / 8);
    uint64_t word = word_index < used_ ? FromStored(words_[word_index]) : word_;
    return static_cast<uint8_t>(word >> (56 - 8 * (index % 8)));
  }

  // Hands every whole byte of the stream to `sink`, in order and in large
  // blocks; pad it first so that no bit is left out. Reads the spill back,
  // so it is done once, at the end.
  void ReadOut(const std::function<void(const uint8_t* bytes, size_t size)>& sink);

 private:
  // Stored so that memory holds the stream's bytes in order.
  static uint64_t ToStored(uint64_t word) { return BigEndian64(word); }
  static uint64_t FromStored(uint64_t word) { return BigEndian64(word); }

  void PushWord(uint64_t word) {
    words_[used_++] = ToStored(word);
    if (used_ == capacity_) Spill();
  }
  // The buffer is full: its words go to the spill, or it grows.
  void Spill();

  MakeSpill make_spill_;
  size_t capacity_;
  std::unique_ptr<uint64_t[]> words_;  // the newest full words
  size_t used_ = 0;
  int64_t spilled_words_ = 0;  // words already in the spill
  std::unique_ptr<BitSpill> spill_;
  uint64_t word_ = 0;  // the word being filled, from its top bit
  int free_ = 64;      // bits of word_ not yet used
};

}  // namespace quillo
