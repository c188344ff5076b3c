#include "tiles/tile_source_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "common/text.h"

namespace quillo {
namespace {

// Copies the lines of `count` rows to `out`; returns the end. The line's
// length is a constant here, so each copy is a couple of moves.
template <size_t kLength>
char* CopyFixedLines(const RowLineTable& table, char* out, const uint8_t* rows, size_t count) {
  for (size_t i = 0; i < count; ++i, out += kLength) std::memcpy(out, table.slots[rows[i]].data(), kLength);
  return out;
}

using CopyLinesFunction = char* (*)(const RowLineTable&, char*, const uint8_t*, size_t);

template <size_t... kLengths>
constexpr std::array<CopyLinesFunction, sizeof...(kLengths)> MakeCopies(std::index_sequence<kLengths...>) {
  return {&CopyFixedLines<kLengths>...};
}

// One copy for each length a line may have, chosen once a piece.
constexpr auto kCopies = MakeCopies(std::make_index_sequence<RowLineTable::kSlot + 1>());

char* CopyLines(const RowLineTable& table, char* out, const uint8_t* rows, size_t count) {
  return kCopies[table.length](table, out, rows, count);
}

}  // namespace

TileSourceWriter::TileHead::TileHead(std::string_view head, int64_t tile) {
  first_digit_ = head.size() + 1;
  char* out = std::copy(head.begin(), head.end(), text_.data());
  out = PutNumberText(out, tile);
  out = std::copy(kLineEnd.begin(), kLineEnd.end(), out);
  size_ = static_cast<size_t>(out - text_.data());
}

void TileSourceWriter::TileHead::Carry() {
  const size_t last = size_ - kLineEnd.size() - 1;
  size_t at = last;
  while (at >= first_digit_ && text_[at] == '9') text_[at--] = '0';
  if (at >= first_digit_) {
    ++text_[at];
    return;
  }
  // All nines: a "1" in front of as many zeros, which takes one place more
  // (there is room for more digits than any count has).
  text_[first_digit_] = '1';
  text_[last + 1] = '0';
  std::copy(kLineEnd.begin(), kLineEnd.end(), text_.begin() + static_cast<ptrdiff_t>(last + 2));
  ++size_;
}

TileSourceWriter::TileSourceWriter(const RowLineTable& rows, std::string_view tile_head, WriteBytes write,
                                   size_t writing_threads, const TileShape& shape)
    : rows_(rows),
      tile_head_(tile_head),
      tile_bytes_(shape.Bytes()),
      // The head, NumberText's space, one digit and the line end.
      tile_head_length_(tile_head.size() + 2 + kLineEnd.size()),
      blocks_([this](const Job& job, char* out) { return Format(job, out); }, std::move(write),
              writing_threads) {}

void TileSourceWriter::Line(std::string_view text) {
  AddBytes(text);
  AddBytes(kLineEnd);
}

void TileSourceWriter::Rows(std::span<const uint8_t> rows) {
  const size_t length = rows_.length;
  while (!rows.empty()) {
    // Up to the block size, the last line running past it.
    const size_t fit = (blocks_.Room() + length - 1) / length;
    const size_t count = std::min(fit, rows.size());
    Add(Piece::kRows, rows.data(), count, count * length);
    rows = rows.subspan(count);
    blocks_.HandOverIfFull();
  }
}

void TileSourceWriter::Tiles(std::span<const uint8_t> rows) {
  const size_t row_lines = tile_bytes_ * rows_.length;
  for (size_t tiles = rows.size() / tile_bytes_; tiles > 0;) {
    // Up to the block size, and up to the next tile whose "; Tile N" line
    // is longer: each piece's tiles are all of one size.
    const size_t length = tile_head_length_ + row_lines;
    const size_t fit = (blocks_.Room() + length - 1) / length;
    const size_t count = std::min({tiles, fit, static_cast<size_t>(longer_from_ - next_tile_)});
    Add(Piece::kTiles, rows.data(), tile_bytes_ * count, count * length);
    rows = rows.subspan(tile_bytes_ * count);
    tiles -= count;
    next_tile_ += static_cast<int64_t>(count);
    if (next_tile_ == longer_from_) {
      ++tile_head_length_;
      constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
      longer_from_ = longer_from_ > kMost / 10 ? kMost : 10 * longer_from_;
    }
    blocks_.HandOverIfFull();
  }
}

void TileSourceWriter::Add(Piece::Kind kind, const uint8_t* data, size_t size, size_t output_size) {
  Job& job = blocks_.Current();
  if (kind == Piece::kBytes && !job.pieces.empty() && job.pieces.back().kind == Piece::kBytes) {
    job.pieces.back().size += size;
  } else {
    job.pieces.push_back({kind, job.bytes.size(), size, next_tile_});
  }
  job.bytes.insert(job.bytes.end(), data, data + size);
  job.output_size += output_size;
}

void TileSourceWriter::AddBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t count = std::min(bytes.size(), blocks_.Room());
    Add(Piece::kBytes, AsBytes(bytes).data(), count, count);
    bytes.remove_prefix(count);
    blocks_.HandOverIfFull();
  }
}

char* TileSourceWriter::Format(const Job& job, char* out) const {
  // The room past the output takes the rest of a "; Tile N" line's room,
  // which is copied whole.
  static_assert(TileHead::kRoom <= BlockWriter<Job>::kSlack);
  for (const Piece& piece : job.pieces) {
    const uint8_t* const data = job.bytes.data() + piece.offset;
    switch (piece.kind) {
      case Piece::kBytes:
        std::memcpy(out, data, piece.size);
        out += piece.size;
        break;
      case Piece::kRows: out = CopyLines(rows_, out, data, piece.size); break;
      case Piece::kTiles: {
        TileHead head(tile_head_, piece.first_tile);
        for (size_t at = 0; at < piece.size; at += tile_bytes_) {
          out = head.CopyTo(out);
          head.Next();
          out = CopyLines(rows_, out, data + at, tile_bytes_);
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace quillo
