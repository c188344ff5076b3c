#include "compressor/chunk_pipeline.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "compressor/scan_chunk.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace quillo {
namespace {

// The scan of the input in chunks, by a few workers side by side, each
// with a chunk of its own; the run's own thread is one of them. Worker w
// takes chunks w, w + n, w + 2n and so on (n workers), so that each chunk's
// bytes go from the read to the scan and its rows to the encoder in the
// cache of one core. Two steps go in the input's order, one chunk at a
// time: settling where the chunk's scan starts (and so which tile its rows
// belong to, and whether the input ended before it), and joining its bits
// to the stream; the reads at their places, the scan and the encoding of
// the chunks go on side by side between them. Reads one after another are
// a third step in order. With one worker it all runs in order on the run's
// own thread.
class ChunkPipeline {
 public:
  ChunkPipeline(BitStream& stream, TileStats& stats, const ScanOptions& options, int workers,
                const OnTiles* on_tiles)
      : stream_(stream),
        stats_(stats),
        on_tiles_(on_tiles),
        scanner_(BestRangeScanner()),
        turns_(static_cast<size_t>(workers)) {
    // Each worker past the first only while memory is left for the rest
    // of the run (an address-space limit): one does all the work otherwise.
    chunks_.reserve(static_cast<size_t>(workers));
    chunks_.push_back(std::make_unique<Chunk>(options.chunk_size));
    try {
      while (chunks_.size() < static_cast<size_t>(workers) && MemoryToSpare(kRoomToGoFaster)) {
        chunks_.push_back(std::make_unique<Chunk>(options.chunk_size));
      }
    } catch (const std::bad_alloc&) {
    }
  }

  void Run(const ChunkSource& source) {
    std::vector<Thread> threads;
    threads.reserve(chunks_.size());  // no allocation that fails once threads run
    try {
      for (size_t w = 1; w < chunks_.size(); ++w)
        threads.emplace_back([this, &source, w] { Work(w, source); });
    } catch (const std::system_error&) {
      // No more threads to be had: the ones started share the work.
    }
    {
      std::lock_guard lock(mutex_);
      workers_ = threads.size() + 1;
    }
    for (std::condition_variable& turn : turns_) turn.notify_one();
    Work(0, source);
    for (Thread& thread : threads) thread.Join();
    if (failure_) std::rethrow_exception(failure_);
    stats_.rows_left_out = static_cast<int64_t>(unfinished_.size());
  }

 private:
  struct Stopped {};

  void Work(size_t worker, const ChunkSource& source) {
    {
      std::unique_lock lock(mutex_);
      turns_[worker].wait(lock, [&] { return workers_ > 0; });
    }
    try {
      Chunk& chunk = *chunks_[worker];
      for (uint64_t number = worker;; number += workers_) {
        if (source.at != nullptr) {
          if (settled_last_) return;
          chunk.FillAt(*source.at, number, source.length);
        } else {
          if (!WaitToRead(number)) return;
          chunk.Fill(lead_in_, *source.next, ended_);
          lead_in_ = chunk.Tail();
          Pass(read_, number, chunk.Last() ? &input_done_ : nullptr);
        }
        chunk.Guess(scanner_);
        if (!WaitToSettle(number)) return;
        entry_ = chunk.Settle(entry_, before_, cut_short_, scanner_);
        before_ = chunk.Tail();
        cut_short_ = cut_short_ || chunk.CutShort();
        chunk.TakeUnfinished(unfinished_, stats_);
        Pass(settled_, number, chunk.Last() ? &settled_last_ : nullptr);
        if (on_tiles_ == nullptr) chunk.Encode();
        WaitFor(joined_, number);
        if (on_tiles_ == nullptr) {
          chunk.Join(stream_, stats_);
        } else if (!chunk.TileRows().empty()) {
          (*on_tiles_)(chunk.TileRows());
        }
        Pass(joined_, number);
      }
    } catch (const Stopped&) {
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stopped_ = true;
      for (std::condition_variable& turn : turns_) turn.notify_one();
    }
  }

  // Waits until `count` chunks have passed a step, and so chunk `number`'s
  // turn has come; a worker waits for one step at a time, on its own turn.
  void WaitFor(const std::atomic<uint64_t>& count, uint64_t number) {
    Wait(number, [&] { return count.load() == number || stopped_.load(); });
  }
  // The same for the read and the settling, which do not come for the
  // chunks after the last.
  bool WaitToRead(uint64_t number) {
    Wait(number, [&] { return read_.load() == number || input_done_.load() || stopped_.load(); });
    return !input_done_;
  }
  bool WaitToSettle(uint64_t number) {
    Wait(number, [&] { return settled_.load() == number || settled_last_.load() || stopped_.load(); });
    return !settled_last_;
  }

  // A turn usually comes within a few reads' time (some 30 microseconds
  // each): sooner than a thread that sleeps is woken on a busy system. So
  // the worker looks again and again for that long, letting other threads
  // run, before it sleeps until woken.
  template <typename Ready>
  void Wait(uint64_t number, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kLookingTime;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > until) {
        std::unique_lock lock(mutex_);
        turns_[number % workers_].wait(lock, ready);
        break;
      }
      std::this_thread::yield();
    }
    if (stopped_) throw Stopped{};
  }
  static constexpr std::chrono::microseconds kLookingTime{200};

  // Chunk `number` has passed the step that `count` counts: the next
  // chunk's worker may take it. After the last chunk's read there is no
  // more to read, and after its settling no more to settle: `last` is set,
  // and every worker that waits for that step leaves.
  void Pass(std::atomic<uint64_t>& count, uint64_t number, std::atomic<bool>* last = nullptr) {
    std::lock_guard lock(mutex_);
    // Before the count: a worker that sees its turn come sees this too.
    if (last != nullptr) *last = true;
    count.store(number + 1);
    if (last != nullptr) {
      for (std::condition_variable& turn : turns_) turn.notify_one();
    } else {
      turns_[(number + 1) % workers_].notify_one();
    }
  }

  BitStream& stream_;
  TileStats& stats_;
  const OnTiles* const on_tiles_;  // the rows go there instead of being encoded
  const RangeScanner scanner_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::mutex mutex_;
  std::vector<std::condition_variable> turns_;  // one per worker
  size_t workers_ = 0;                          // 0 until every thread is started
  std::atomic<uint64_t> read_ = 0;              // chunks past each ordered step
  std::atomic<uint64_t> settled_ = 0;
  std::atomic<uint64_t> joined_ = 0;
  std::atomic<bool> input_done_ = false;    // the last chunk is read: read no more
  std::atomic<bool> settled_last_ = false;  // the last chunk is settled: settle no more
  std::atomic<bool> stopped_ = false;       // a failure: every worker leaves
  std::exception_ptr failure_;
  // What the steps in order keep, each owned by the chunk in that step:
  // the reads one after another,
  std::array<uint8_t, kLeadIn> lead_in_{};
  bool ended_ = false;
  // and the settling.
  size_t entry_ = kFirstEntry;
  std::array<uint8_t, kLeadIn> before_{};  // the last bytes taken
  bool cut_short_ = false;
  std::vector<TileRow> unfinished_;
};

}  // namespace

void RunChunkPipeline(const ChunkSource& source, BitStream& stream, TileStats& stats,
                      const ScanOptions& options, int workers, const OnTiles* on_tiles) {
  ChunkPipeline(stream, stats, options, workers, on_tiles).Run(source);
}

}  // namespace quillo
