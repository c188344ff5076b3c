#include "compressor/scanner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/files.h"
#include "common/process.h"

namespace quillo {
namespace {

// Each chunk of the input comes with the 16 bytes before it (zeros before
// the input's start). A "%" up to 9 bytes before a chunk's end may have its
// digits in the next chunk, so each chunk scans the positions from 9 bytes
// before its start (in those 16 bytes) to 9 bytes before its end.
constexpr size_t kLeadIn = 16;
constexpr size_t kReach = 9;
// Room before a chunk's rows for the rows of a tile that the chunks before
// left unfinished.
constexpr size_t kCarryRoom = 7;

// A chunk of the input and what the scan makes of it. Its scan starts on a
// guess: that the first of its positions is examined. The true start is
// known only once the chunk before is scanned; where the two differ, the
// chunk is scanned again from the true start, unless the guess examined no
// "%" before it (the usual case: from there on both scans are the same).
class Chunk {
 public:
  explicit Chunk(size_t capacity)
      : capacity_(capacity),
        bytes_(kLeadIn + capacity + kScanLookAhead),
        rows_(kCarryRoom + RowRoom(capacity + kReach)),
        // A tile per eight rows, none longer than kLongestTileBits: the
        // chunk's own stream never goes to a scratch file.
        bits_("", (kLongestTileBits * (rows_.size() / 8 + 1)) / 64 + 2) {}

  // Takes the next bytes of the input after the `lead_in` bytes before
  // them; none once `ended`, which becomes true at the input's end. An
  // empty chunk is the last: it scans the last positions of the input.
  void Fill(const std::array<uint8_t, kLeadIn>& lead_in, const InputReader& read, bool& ended) {
    std::copy(lead_in.begin(), lead_in.end(), bytes_.begin());
    size_ = 0;
    while (!ended && size_ < capacity_) {
      const size_t got = read(bytes_.data() + kLeadIn + size_, capacity_ - size_);
      if (got == 0) ended = true;  // never read again: a terminal may give more after its end
      size_ += got;
    }
    cut_short_ = false;
    EndAt(size_);
  }
  // Takes the chunk numbered `number` of an input of `length` bytes, and
  // the bytes before it, from their places.
  void FillAt(const PositionedReader& read_at, uint64_t number, uint64_t length) {
    const uint64_t offset = number * capacity_;
    const size_t wanted =
        offset < length ? static_cast<size_t>(std::min<uint64_t>(capacity_, length - offset)) : 0;
    const size_t lead_in = static_cast<size_t>(std::min<uint64_t>(kLeadIn, offset));
    std::fill_n(bytes_.begin(), kLeadIn - lead_in, 0);  // before the input's start
    // The last chunk's lead-in is left to Settle(): it reads nothing.
    const size_t got =
        wanted == 0 ? 0 : read_at(bytes_.data() + kLeadIn - lead_in, lead_in + wanted, offset - lead_in);
    cut_short_ = wanted > 0 && got < lead_in + wanted;
    EndAt(got > lead_in ? got - lead_in : 0);
  }
  bool Last() const { return size_ == 0; }
  // The input was cut short since its length was taken: this chunk ends it.
  bool CutShort() const { return cut_short_; }
  // The bytes the next chunk takes as its lead-in.
  std::array<uint8_t, kLeadIn> Tail() const {
    std::array<uint8_t, kLeadIn> tail;
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(size_), kLeadIn, tail.begin());
    return tail;
  }

  void Guess(RangeScanner scanner) { scan_ = scanner(bytes_.data(), Start(), Limit(), RowSpace()); }

  // Given the position the scan truly examines first (counted as in this
  // chunk's bytes, lead-in included), the bytes truly before the chunk and
  // whether the input ended before it, corrects the guess and returns the
  // position to examine first in the next chunk, counted the same way there.
  size_t Settle(size_t entry, const std::array<uint8_t, kLeadIn>& before, bool ended, RangeScanner scanner) {
    // A chunk read at its place may have met a file that changed since the
    // chunk before was read: the bytes taken are those the chunks before
    // gave, and after a chunk that came back short none at all.
    const bool emptied = ended && !Last();
    if (ended) EndAt(0);
    if (emptied || !std::equal(before.begin(), before.end(), bytes_.begin())) {
      std::copy(before.begin(), before.end(), bytes_.begin());
      Guess(scanner);
    }
    const auto first = bytes_.begin() + static_cast<ptrdiff_t>(Start());
    const auto until = bytes_.begin() + static_cast<ptrdiff_t>(std::min(entry, Limit()));
    if (entry != Start() && std::find(first, until, '%') != until) {
      scan_ = scanner(bytes_.data(), entry, Limit(), RowSpace());
    }
    return std::max(scan_.next, entry) - size_;
  }

  const TileRow* Rows() const { return rows_.data() + kCarryRoom; }
  size_t RowCount() const { return scan_.rows; }

  // Puts the rows of an unfinished tile (fewer than 8) before this chunk's
  // own, counts the complete tiles and leaves the rows after them in
  // `unfinished`.
  void TakeUnfinished(std::vector<TileRow>& unfinished, TileStats& stats) {
    first_row_ = kCarryRoom - unfinished.size();
    std::copy(unfinished.begin(), unfinished.end(), rows_.begin() + static_cast<ptrdiff_t>(first_row_));
    const size_t total = unfinished.size() + scan_.rows;
    tiles_ = total / 8;
    const auto rest = rows_.begin() + static_cast<ptrdiff_t>(first_row_ + 8 * tiles_);
    unfinished.assign(rest, rest + static_cast<ptrdiff_t>(total % 8));
    stats.tiles += static_cast<int64_t>(tiles_);
  }

  // Encodes the chunk's complete tiles into a stream of its own.
  void Encode() {
    bits_.Clear();
    TileStats counted;
    for (size_t i = 0; i < tiles_; ++i) {
      // The tile's rows, row j in byte j, as one word.
      uint64_t tile;
      std::memcpy(&tile, rows_.data() + first_row_ + 8 * i, 8);
      CompressTileRows(LittleEndian64(tile), bits_, counted);
    }
    classes_ = counted.classes;
  }

  // Appends what Encode() made to the run's stream and counts.
  void Join(BitStream& stream, TileStats& stats) const {
    stream.AppendStream(bits_);
    for (int c = 0; c < kTileClassCount; ++c) stats.classes[c] += classes_[c];
  }

 private:
  // The chunk holds `size` bytes; past them every byte reads as 0.
  void EndAt(size_t size) {
    size_ = size;
    std::fill_n(bytes_.begin() + static_cast<ptrdiff_t>(kLeadIn + size_), kScanLookAhead, 0);
  }
  size_t Start() const { return kLeadIn - kReach; }
  size_t Limit() const { return Last() ? kLeadIn : kLeadIn - kReach + size_; }
  TileRow* RowSpace() { return rows_.data() + kCarryRoom; }

  size_t capacity_;
  std::vector<uint8_t> bytes_;  // the lead-in, the chunk's bytes, then zeros
  size_t size_ = 0;
  bool cut_short_ = false;
  RangeScan scan_{};
  std::vector<TileRow> rows_;  // room for an unfinished tile, then the rows found
  size_t first_row_ = 0;       // the first row of the first tile
  size_t tiles_ = 0;
  BitStream bits_;
  std::array<int64_t, kTileClassCount> classes_{};
};

// The first position of the input is examined first.
constexpr size_t kFirstEntry = kLeadIn;

// Where the chunks come from: read one after another (a pipe, a terminal),
// or each at its place in an input of known length (a regular file).
struct ChunkSource {
  const InputReader* next = nullptr;
  const PositionedReader* at = nullptr;
  uint64_t length = 0;  // with `at`
};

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
  ChunkPipeline(BitStream& stream, TileStats& stats, const ScanOptions& options, int workers)
      : stream_(stream), stats_(stats), scanner_(BestRangeScanner()), turns_(static_cast<size_t>(workers)) {
    for (int i = 0; i < workers; ++i) chunks_.push_back(std::make_unique<Chunk>(options.chunk_size));
  }

  void Run(const ChunkSource& source) {
    std::vector<std::thread> threads;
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
    for (std::thread& thread : threads) thread.join();
    if (failure_) std::rethrow_exception(failure_);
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
        chunk.Encode();
        WaitFor(joined_, number);
        chunk.Join(stream_, stats_);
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
  // Each owned by the chunk in its step: the reads in order'
  std::array<uint8_t, kLeadIn> lead_in_{};
  bool ended_ = false;
  // the settling's
  size_t entry_ = kFirstEntry;
  std::array<uint8_t, kLeadIn> before_{};  // the last bytes taken
  bool cut_short_ = false;
  std::vector<TileRow> unfinished_;
};

// The workers read side by side, so each added one helps until the steps
// in the input's order (settling, joining) keep them waiting: on a dense
// source that is at about eight. Each costs about 300 KiB of memory.
constexpr int kMostWorkers = 8;

}  // namespace

std::vector<TileRow> FindTileRows(std::string_view bytes, size_t chunk_size, RangeScanner scanner) {
  std::vector<TileRow> rows;
  // No larger chunk than the input needs: tests and fuzzers call this for
  // many small texts.
  Chunk chunk(std::clamp<size_t>(std::min(chunk_size, bytes.size()), 1, size_t{1} << 20));
  size_t done = 0;
  const InputReader read = [&](uint8_t* buffer, size_t size) {
    const size_t n = std::min(size, bytes.size() - done);
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(done), n, buffer);
    done += n;
    return n;
  };
  std::array<uint8_t, kLeadIn> lead_in{};
  bool ended = false;
  size_t entry = kFirstEntry;
  for (;;) {
    chunk.Fill(lead_in, read, ended);
    chunk.Guess(scanner);
    entry = chunk.Settle(entry, lead_in, false, scanner);
    lead_in = chunk.Tail();
    rows.insert(rows.end(), chunk.Rows(), chunk.Rows() + chunk.RowCount());
    if (chunk.Last()) return rows;
  }
}

void ScanSource(const InputReader& read, BitStream& stream, TileStats& stats, const ScanOptions& options) {
  int workers = options.workers;
  if (workers <= 0) workers = std::clamp(UsableProcessors(), 1, kMostWorkers);
  ChunkPipeline(stream, stats, options, workers).Run({.next = &read});
}

void ScanSource(const PositionedReader& read_at, uint64_t length, BitStream& stream, TileStats& stats,
                const ScanOptions& options) {
  int workers = options.workers;
  if (workers <= 0) workers = std::clamp(UsableProcessors(), 1, kMostWorkers);
  ChunkPipeline(stream, stats, options, workers).Run({.at = &read_at, .length = length});
}

void ScanSource(InputFile& input, BitStream& stream, TileStats& stats) {
  if (const std::optional<int64_t> length = input.Length()) {
    ScanSource([&](uint8_t* buffer, size_t size,
                   uint64_t offset) { return input.ReadAt(buffer, size, static_cast<int64_t>(offset)); },
               static_cast<uint64_t>(*length), stream, stats);
    return;
  }
  ScanSource([&](uint8_t* buffer, size_t size) { return input.Read(buffer, size); }, stream, stats);
}

}  // namespace quillo
