/*
 * Turns rows of tile bits into source lines by copying ready-made lines from tables, and gathers
 * them in one block. Line, Rows and Tiles each get room from Reserve, write there, raise the
 * block's size and let HandOverIfFull decide whether the block goes out. The first full block
 * starts the worker that calls write_; until then the text stays in the block. Finish comes last,
 * as it is what passes on a partly filled block.
 */
#include "common/tile_source_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "common/text.h"

namespace quillo {
namespace {

// Every row line of a layout, `indent` spaces first.
template <size_t indent>
using RowLines = std::array<std::array<char, indent + 15>, 256>;

template <size_t indent>
constexpr RowLines<indent> MakeRowLines() {
  RowLines<indent> lines{};
  constexpr std::string_view kHead = ".db %";
  for (size_t value = 0; value < lines.size(); ++value) {
    auto& line = lines[value];
    size_t at = 0;
    while (at < indent) line[at++] = ' ';
    for (char c : kHead) line[at++] = c;
    for (int bit = 7; bit >= 0; --bit) line[at++] = (value >> bit) & 1 ? '1' : '0';
    line[at++] = kLineEnd[0];
    line[at++] = kLineEnd[1];
  }
  return lines;
}

constexpr RowLines<1> kDataLines = MakeRowLines<1>();
constexpr RowLines<kPrintZoneWidth> kTileLines = MakeRowLines<kPrintZoneWidth>();

// Copies the lines of `count` rows to `out`; returns the end. Each line has
// a fixed size, so each copy is a couple of moves.
template <size_t kLength>
char* CopyLines(char* out, const uint8_t* rows, size_t count, const std::array<std::array<char, kLength>, 256>& lines) {
  for (size_t i = 0; i < count; ++i, out += kLength) std::memcpy(out, lines[rows[i]].data(), kLength);
  return out;
}

// Picks the table once per call, so that the copying loop works with a line length known at
// compile time.
char* CopyLines(RowLayout layout, char* out, const uint8_t* rows, size_t count) {
  return layout == RowLayout::kData ? CopyLines(out, rows, count, kDataLines)
                                    : CopyLines(out, rows, count, kTileLines);
}

size_t LineLength(RowLayout layout) {
  return layout == RowLayout::kData ? kDataLines[0].size() : kTileLines[0].size();
}

}  // namespace

namespace {
constexpr std::string_view kTileHead = "; Tile 0\r\n";
constexpr size_t kFirstDigit = kTileHead.find('0');
}  // namespace

TileSourceWriter::TileHead::TileHead() : size_(kTileHead.size()) {
  std::copy(kTileHead.begin(), kTileHead.end(), text_.begin());
}

// Called by Next() when the last digit is 9. Nines turn to zeros from the right until another
// digit takes the carry: 199 becomes 100 in the loop, then 200.
void TileSourceWriter::TileHead::Carry() {
  const size_t last = size_ - kLineEnd.size() - 1;
  size_t at = last;
  while (at >= kFirstDigit && text_[at] == '9') text_[at--] = '0';
  if (at >= kFirstDigit) {
    ++text_[at];
    return;
  }
  // All nines: a "1" in front of as many zeros, which takes one place more
  // (there is room for more digits than any count has).
  text_[kFirstDigit] = '1';
  // The loop has left zeros in the old places, so only the first digit, the new place and the line
  // end are written: 99 is 00, then 10, then 100.
  text_[last + 1] = '0';
  std::copy(kLineEnd.begin(), kLineEnd.end(), text_.begin() + static_cast<ptrdiff_t>(last + 2));
  ++size_;
}

TileSourceWriter::TileSourceWriter(RowLayout layout, Write write)
    : layout_(layout), write_(std::move(write)) {}

void TileSourceWriter::Line(std::string_view text) {
  Put(text);
  Put(kLineEnd);
}

void TileSourceWriter::Rows(std::span<const uint8_t> rows) {
  const size_t length = LineLength(layout_);
  while (!rows.empty()) {
    // Up to the block size, the last line running into the room past it.
    const size_t fit = (kBlockSize - block_.size + length - 1) / length;
    // Full blocks went out at the end of the pass before, so fit is at least 1 and the loop moves
    // on. An empty block takes 65536 lines of 16 bytes, exactly 1 MiB, or 36158 lines of 29 bytes,
    // 6 bytes past it.
    const size_t count = std::min(fit, rows.size());
    char* const start = Reserve(count * length);
    block_.size += static_cast<size_t>(CopyLines(layout_, start, rows.data(), count) - start);
    rows = rows.subspan(count);
    HandOverIfFull();
  }
}

void TileSourceWriter::Tiles(std::span<const uint8_t> rows) {
  // CopyTo writes all kRoom bytes however short the line is, so they are reserved in full and the
  // row lines then overwrite the surplus. With kTile that makes 32 + 8 * 29 = 264 bytes, within
  // the 512 that kBlockRoom adds.
  const size_t most = TileHead::kRoom + 8 * LineLength(layout_);
  for (size_t at = 0; at + 8 <= rows.size(); at += 8) {
    char* const start = Reserve(most);
    char* out = tile_head_.CopyTo(start);
    tile_head_.Next();
    out = CopyLines(layout_, out, rows.data() + at, 8);
    block_.size += static_cast<size_t>(out - start);
    HandOverIfFull();
  }
}

void TileSourceWriter::Finish() {
  // No worker means that no block has filled up, so the caller's thread writes the whole output
  // here; with nothing gathered, write_ is not called.
  if (!worker_) {
    if (block_.size > 0) write_(std::string_view(block_.bytes.get(), block_.size));
    block_.clear();
    return;
  }
  if (block_.size > 0) HandOver();
  worker_->Finish();
}

// Returns where the next bytes go but leaves the size to the caller. Growth stops at kBlockRoom,
// so callers must keep size + more within it. The pointer holds only until the next Reserve or
// hand-over.
char* TileSourceWriter::Reserve(size_t more) {
  const size_t needed = block_.size + more;
  if (needed > block_.capacity) {
    const size_t capacity = std::min(std::max({needed, 2 * block_.capacity, size_t{4096}}), kBlockRoom);
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (block_.size > 0) std::memcpy(bytes.get(), block_.bytes.get(), block_.size);
    block_.bytes = std::move(bytes);
    block_.capacity = capacity;
  }
  return block_.bytes.get() + block_.size;
}

void TileSourceWriter::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t count = std::min(bytes.size(), kBlockRoom - block_.size);
    std::memcpy(Reserve(count), bytes.data(), count);
    block_.size += count;
    bytes.remove_prefix(count);
    HandOverIfFull();
  }
}

void TileSourceWriter::HandOverIfFull() {
  if (block_.size >= kBlockSize) HandOver();
}

void TileSourceWriter::HandOver() {
  if (!worker_) {
    // The worker's function keeps `this`, so the writer must stay at its address while the worker
    // lives.
    worker_.emplace([this](Block& block) { write_(std::string_view(block.bytes.get(), block.size)); }, 1);
  }
  worker_->Push(std::move(block_));
  // The output is large: blocks after the first have their full size at once.
  block_ = worker_->Spare();
  if (!block_.bytes) block_ = Block{std::unique_ptr<char[]>(new char[kBlockRoom]), 0, kBlockRoom};
}

}  // namespace quillo
