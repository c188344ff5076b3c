// One chunk of the input as the scan takes it: its bytes with the few
// before it, the rows its scan finds, the tiles they complete and their
// bits. The chunk pipeline (chunk_pipeline.h) runs several side by side;
// FindTileRows runs one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "codec/bit_stream.h"
#include "codec/tile_encoder.h"
#include "common/bits.h"
#include "compressor/scanner.h"

namespace quillo {

// Each chunk of the input comes with the 16 bytes before it (zeros before
// the input's start). A "%" up to 9 bytes before a chunk's end may have its
// digits in the next chunk, so each chunk scans the positions from 9 bytes
// before its start (in those 16 bytes) to 9 bytes before its end.
inline constexpr size_t kLeadIn = 16;
inline constexpr size_t kReach = 9;
// Room before a chunk's rows for the rows of a tile that the chunks before
// left unfinished.
inline constexpr size_t kCarryRoom = 7;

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
        bits_({}, (kLongestTileBits * (rows_.size() / kTileRows + 1)) / 64 + 2) {}

  // Takes the next bytes of the input after the `lead_in` bytes before
  // them; none once `ended`, which becomes true at the input's end. An
  // empty chunk is the last: it scans the last positions of the input.
  void Fill(const std::array<uint8_t, kLeadIn>& lead_in, const ReadBytes& read, bool& ended) {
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
  void FillAt(const ReadBytesAt& read_at, uint64_t number, uint64_t length) {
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
    if (entry != Start() && std::find(first, until, kRowMark) != until) {
      scan_ = scanner(bytes_.data(), entry, Limit(), RowSpace());
    }
    return std::max(scan_.next, entry) - size_;
  }

  const TileRow* Rows() const { return rows_.data() + kCarryRoom; }
  size_t RowCount() const { return scan_.rows; }

  // Puts the rows of an unfinished tile (fewer than a tile's) before this
  // chunk's own, counts the complete tiles and leaves the rows after them
  // in `unfinished`.
  void TakeUnfinished(std::vector<TileRow>& unfinished, TileStats& stats) {
    first_row_ = kCarryRoom - unfinished.size();
    std::copy(unfinished.begin(), unfinished.end(), rows_.begin() + static_cast<ptrdiff_t>(first_row_));
    const size_t total = unfinished.size() + scan_.rows;
    tiles_ = total / kTileRows;
    const auto rest = rows_.begin() + static_cast<ptrdiff_t>(first_row_ + kTileRows * tiles_);
    unfinished.assign(rest, rest + static_cast<ptrdiff_t>(total % kTileRows));
    stats.tiles += static_cast<int64_t>(tiles_);
  }

  // Encodes the chunk's complete tiles into a stream of its own.
  void Encode() {
    bits_.Clear();
    TileStats counted;
    for (size_t i = 0; i < tiles_; ++i) {
      // The tile's rows, row j in byte j, as one word.
      uint64_t tile;
      std::memcpy(&tile, rows_.data() + first_row_ + kTileRows * i, kTileBytes);
      CompressTileRows(LittleEndian64(tile), bits_, counted);
    }
    classes_ = counted.classes;
  }

  // The rows of the chunk's complete tiles, eight bytes a tile.
  std::span<const TileRow> TileRows() const { return {rows_.data() + first_row_, kTileRows * tiles_}; }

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
inline constexpr size_t kFirstEntry = kLeadIn;

}  // namespace quillo
