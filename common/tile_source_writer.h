// Tile source as the tools write it, every line ending in CR LF. A row line
// is ".db %" and the eight bits of a row, bit 7 (the leftmost pixel) first,
// in one of two layouts:
//    .db %01010101                  RowLayout::kData: compress's packed bytes
//                 .db %00011000     RowLayout::kTile: one print zone (14
//                                   spaces) in, TALVEN's and decompress's rows
// and each tile's eight row lines follow a "; Tile N" line, N from 0 (as
// NumberText: "; Tile 0").
//
// Lines are formatted into blocks of about 1 MiB, each row line copied whole
// from a table of all 256, and each full block goes to `write` on a second
// thread while the next is formatted (common/ordered_worker.h), so memory
// stays at a few blocks whatever the size. The thread starts with the first
// full block: an output smaller than a block is written by Finish() itself.
// A failure of `write` (a full disk, say) reaches the caller at a later call
// or at Finish(); without Finish() (the run is failing) what still waits is
// dropped.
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

#include "common/ordered_worker.h"

namespace quillo {

enum class RowLayout { kData, kTile };

class TileSourceWriter {
 public:
  // Takes whole lines, in order; called on the writer's own thread.
  using Write = std::function<void(std::string_view lines)>;

  TileSourceWriter(RowLayout layout, Write write);

  // `text` and the line end.
  void Line(std::string_view text);
  // A row line for each byte of `rows`.
  void Rows(std::span<const uint8_t> rows);
  // For each eight bytes of `rows` (a multiple of 8), a "; Tile N" line and
  // the tile's eight row lines; the numbers go on from one call to the next.
  void Tiles(std::span<const uint8_t> rows);
  // Hands over the last block and returns once everything is written;
  // rethrows a failure of `write`.
  void Finish();

 private:
  // As large as the output file's buffer, so that a block goes to the system
  // without being copied into that buffer first.
  static constexpr size_t kBlockSize = size_t{1} << 20;
  // A block is handed over once it holds kBlockSize bytes: room for what one
  // call puts in at a time past that (a tile's lines, a row line).
  static constexpr size_t kBlockRoom = kBlockSize + 512;

  // The "; Tile N" line of the next tile, line end included. N is counted
  // on in its digits (a carry, now and then a digit more) instead of being
  // converted anew for every tile.
  class TileHead {
   public:
    static constexpr size_t kRoom = 32;
    TileHead();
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
  };

  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    size_t capacity = 0;
    void clear() { size = 0; }
  };

  // Room for `more` bytes in the block: the first block grows as it fills,
  // so that a small output takes little memory.
  char* Reserve(size_t more);
  void Put(std::string_view bytes);
  void HandOverIfFull();
  void HandOver();

  const RowLayout layout_;
  const Write write_;
  TileHead tile_head_;
  Block block_;
  // One block waits while one is written.
  std::optional<OrderedWorker<Block>> worker_;
};

}  // namespace quillo
