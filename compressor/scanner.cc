#include "compressor/scanner.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "common/files.h"

namespace quillo {

std::vector<TileRow> FindTileRows(std::string_view bytes, size_t block) {
  std::vector<TileRow> rows;
  RowScanner scanner;
  block = std::clamp<size_t>(block, 1, scanner.BlockCapacity());
  for (size_t done = 0; done < bytes.size();) {
    size_t n = std::min(block, bytes.size() - done);
    std::memcpy(scanner.BlockSpace(), bytes.data() + done, n);
    scanner.ScanFilled(n, [&](TileRow row) { rows.push_back(row); });
    done += n;
  }
  return rows;
}

namespace {

// Tiles found by the scan, waiting for the encoder: each row in byte i of
// its tile's word.
using TileBatch = std::vector<uint64_t>;

// On a dense source the scan and the encoder take about the same time, so
// the encoder runs in a thread of its own on batches of tiles, in order,
// while the scan goes on. A few batches in flight bound the memory.
class EncoderThread {
 public:
  static constexpr size_t kBatchTiles = 1 << 14;
  static constexpr size_t kBatchesInFlight = 4;

  EncoderThread(BitStream& stream, TileStats& stats)
      : stream_(stream), stats_(stats), worker_([this] { Work(); }) {}

  // Stops the worker whatever happens; a failure of its own is rethrown by
  // Finish(), not here.
  ~EncoderThread() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  // Hands a batch over; waits while enough are queued.
  void Push(TileBatch&& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kBatchesInFlight || failure_; });
    if (failure_) return;  // Finish() reports it
    queue_.push_back(std::move(batch));
    changed_.notify_all();
  }

  // Waits until every batch is encoded; rethrows the worker's failure.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    worker_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Work() {
    try {
      for (;;) {
        TileBatch batch;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
          if (queue_.empty()) return;
          batch = std::move(queue_.front());
          queue_.pop_front();
        }
        changed_.notify_all();
        for (uint64_t tile : batch) CompressTileRows(tile, stream_, stats_);
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      changed_.notify_all();
    }
  }

  BitStream& stream_;
  TileStats& stats_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TileBatch> queue_;
  bool closed_ = false;
  std::exception_ptr failure_;
  std::thread worker_;  // last: starts once everything above is set up
};

}  // namespace

void ScanSource(InputFile& input, BitStream& stream, TileStats& stats) {
  RowScanner scanner;
  EncoderThread encoder(stream, stats);
  TileBatch batch;
  batch.reserve(EncoderThread::kBatchTiles);
  // The current tile as one word, row i in byte i.
  uint64_t tile = 0;
  int row_index = 0;
  auto on_row = [&](TileRow row) {
    tile |= uint64_t{row} << (8 * row_index);
    if (++row_index == 8) {
      ++stats.tiles;
      row_index = 0;
      batch.push_back(tile);
      tile = 0;
      if (batch.size() == EncoderThread::kBatchTiles) {
        encoder.Push(std::move(batch));
        batch = TileBatch();
        batch.reserve(EncoderThread::kBatchTiles);
      }
    }
  };
  for (;;) {
    size_t got = input.Read(scanner.BlockSpace(), scanner.BlockCapacity());
    if (got == 0) break;  // an unfinished candidate at the end is no row
    scanner.ScanFilled(got, on_row);
  }
  if (!batch.empty()) encoder.Push(std::move(batch));
  encoder.Finish();
}

}  // namespace quillo
