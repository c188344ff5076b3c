// Output written in blocks of about 1 MiB, in order: the caller notes each
// block down as a job, which a writing thread formats into a block and
// writes. Each block is so written from the cache of the core that filled
// it: a block handed to another core to be written costs the write a third
// more. Two threads take the jobs in turn, each formatting its job while
// the other writes (taking_turns.h), where the run may use a processor for
// each beside those the caller keeps busy itself; else one does both, so
// that no thread waits for a processor (two taking turns on one processor,
// or beside a busy caller on two, are slower than one). Memory stays at a
// few blocks whatever the size. The threads start with the first full job:
// an output smaller than a job is formatted and written by Finish() itself.
// A failure of `write` (a full disk, say) reaches the caller at a later
// call or at Finish(); without Finish() (the run is failing) what still
// waits is dropped.
//
// A Job is whatever its Format needs, with
//   size_t output_size;   the bytes it formats to
//   void clear();         empties it for reuse
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/byte_io.h"
#include "common/taking_turns.h"
#include "platform/process.h"

namespace quillo {

// Two writing threads where the run may use a processor for each beside
// the `busy` ones that its caller keeps busy itself while the blocks are
// written, else one.
inline size_t WritingThreadsBeside(int busy) { return UsableProcessors() - busy >= 2 ? 2 : 1; }

template <typename Job>
class BlockWriter {
 public:
  // As large as the output file's buffer, so that a block goes to the
  // system without being copied into that buffer first.
  static constexpr size_t kBlockSize = size_t{1} << 20;
  // The room a block has past its job's output, for a Format that copies
  // whole slots of a fixed size.
  static constexpr size_t kSlack = 64;

  // Formats `job` at `out`, which has room for its output_size and kSlack
  // bytes more; returns the end of what it wrote.
  using Format = std::function<char*(const Job& job, char* out)>;

  // `write` takes the blocks, in order, one call at a time, on the writing
  // threads (or in Finish()); `writing_threads`: 1 or 2.
  BlockWriter(Format format, WriteBytes write, size_t writing_threads)
      : format_(std::move(format)),
        write_(std::move(write)),
        writing_threads_(std::clamp<size_t>(writing_threads, 1, 2)) {}

  // The job being noted down, and the room it has left.
  Job& Current() { return job_; }
  size_t Room() const { return kBlockSize - std::min(job_.output_size, kBlockSize); }

  void HandOverIfFull() {
    if (job_.output_size >= kBlockSize) HandOver();
  }

  // Hands over the last job and returns once everything is written;
  // rethrows a failure of `write`.
  void Finish() {
    if (!workers_) {
      if (job_.output_size > 0) write_(FormatInto(job_, blocks_[0]));
      job_.clear();
      return;
    }
    if (job_.output_size > 0) HandOver();
    workers_->Finish();
  }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
  };

  void HandOver() {
    // Threads only while memory is left for them and the rest of the run.
    if (!workers_ && writing_threads_ > 0 && !MemoryToSpare(kRoomToGoFaster)) writing_threads_ = 0;
    if (!workers_ && writing_threads_ > 0) {
      try {
        workers_.emplace(
            [this](Job& job, size_t worker, typename TakingTurns<Job>::Turn& turn) {
              const std::string_view bytes = FormatInto(job, blocks_[worker]);
              if (turn.Wait()) write_(bytes);
            },
            writing_threads_, 2);
      } catch (const std::system_error&) {
        writing_threads_ = 0;  // no thread to be had: this one writes
      }
    }
    if (!workers_) {
      write_(FormatInto(job_, blocks_[0]));
      job_.clear();
      return;
    }
    workers_->Push(std::move(job_));
    job_ = workers_->Spare();
  }

  std::string_view FormatInto(const Job& job, Block& block) const {
    if (block.capacity < job.output_size + kSlack) {
      // Whole pages: a job runs past the block size by little, so the first
      // block of a writing thread is all it allocates.
      block.capacity = (job.output_size + kSlack + 4095) / 4096 * 4096;
      block.bytes.reset(new char[block.capacity]);
    }
    const char* const end = format_(job, block.bytes.get());
    return {block.bytes.get(), static_cast<size_t>(end - block.bytes.get())};
  }

  const Format format_;
  const WriteBytes write_;
  size_t writing_threads_;  // 0 once the system gave none: the caller's thread writes
  Job job_;
  // One block for each writing thread (at most two).
  std::array<Block, 2> blocks_;
  std::optional<TakingTurns<Job>> workers_;
};

}  // namespace quillo
