// Lines of tile source written in blocks (common/block_writer.h): the
// caller's own lines, row lines (taken whole from a table of all 256, in
// the syntax and layout the caller chose: tiles/tile_text.h) and tiles, each
// tile's eight row lines after its "; Tile N" line (N from 0, counted on
// from one call to the next). The caller's lines, rows and tiles are noted
// down in jobs of about 1 MiB of output each, which the writing threads
// format into blocks and write, in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/block_writer.h"
#include "tiles/tile_shape.h"
#include "tiles/tile_text.h"

namespace quillo {

class TileSourceWriter {
 public:
  // `rows`: the row lines to write (it must outlive the writer); `tile_head`:
  // the text of each tile's line before its number ("; Tile"). `write`
  // takes whole lines, in order, one call at a time, on the writing threads
  // (or in Finish()). `writing_threads`: 1 or 2. Tiles are of `shape`.
  TileSourceWriter(const RowLineTable& rows, std::string_view tile_head, WriteBytes write,
                   size_t writing_threads = WritingThreadsBeside(0), const TileShape& shape = kTileShape);
  // The row lines and tile heads of `syntax` in `layout`.
  TileSourceWriter(Syntax syntax, RowLayout layout, WriteBytes write,
                   size_t writing_threads = WritingThreadsBeside(0), const TileShape& shape = kTileShape)
      : TileSourceWriter(RowLines(syntax, layout), TileHeadText(syntax), std::move(write), writing_threads,
                         shape) {}

  // `text` and the line end.
  void Line(std::string_view text);
  // Lines as they are, line ends included.
  void Bytes(std::string_view lines) { AddBytes(lines); }
  // A row line for each byte of `rows`.
  void Rows(std::span<const uint8_t> rows);
  // For each tile of `rows` (whole tiles of the writer's shape, a byte a
  // row), a "; Tile N" line and the tile's row lines; the numbers go on
  // from one call to the next.
  void Tiles(std::span<const uint8_t> rows);
  // Hands over the last job and returns once everything is written;
  // rethrows a failure of `write`.
  void Finish() { blocks_.Finish(); }

 private:
  // A stretch of a job's output, from `size` bytes of the job's `bytes`
  // at `offset`: the bytes as they are, a row line for each byte, or the
  // tiles of those bytes numbered from `first_tile`.
  struct Piece {
    enum Kind : uint8_t { kBytes, kRows, kTiles } kind;
    size_t offset;
    size_t size;
    int64_t first_tile;
  };

  // The output of a block, noted down: what it formats to is `output_size`
  // bytes.
  struct Job {
    std::vector<Piece> pieces;
    std::vector<uint8_t> bytes;
    size_t output_size = 0;
    void clear() {
      pieces.clear();
      bytes.clear();
      output_size = 0;
    }
  };

  // The "; Tile N" line of a tile, line end included. N is counted on in
  // its digits (a carry, now and then a digit more) instead of being
  // converted anew for every tile.
  class TileHead {
   public:
    static constexpr size_t kRoom = 32;
    TileHead(std::string_view head, int64_t tile);
    // Copies the whole text's room to `out` (a fixed size, a couple of
    // moves); returns the end of the line.
    char* CopyTo(char* out) const {
      std::memcpy(out, text_.data(), kRoom);
      return out + size_;
    }
    void Next() {
      char& last = text_[size_ - 3];  // before the line end
      if (last != '9') {
        ++last;
        return;
      }
      Carry();
    }

   private:
    void Carry();
    std::array<char, kRoom> text_{};
    size_t size_ = 0;
    size_t first_digit_ = 0;  // after the head and NumberText's space
  };

  void Add(Piece::Kind kind, const uint8_t* data, size_t size, size_t output_size);
  // Bytes that go out as they are.
  void AddBytes(std::string_view bytes);
  // Formats `job` at `out`; returns the end of its output.
  char* Format(const Job& job, char* out) const;

  const RowLineTable& rows_;
  const std::string tile_head_;
  const size_t tile_bytes_;
  // The next tile's number, the length of its "; Tile N" line, and the
  // first number whose line is a character longer.
  int64_t next_tile_ = 0;
  size_t tile_head_length_;
  int64_t longer_from_ = 10;
  BlockWriter<Job> blocks_;
};

}  // namespace quillo
