// A compressed source as compress writes it, read front to back (lines end
// in CR LF; LF alone is taken too, for a file that went through an editor):
//   ;compressed with Quillo Compress
//   ; <tiles> tiles, <bytes> bytes.<the rest of the statistics>
//    .db %<8 digits>         <bytes> lines: the tile code, first bit leftmost
// Exactly the stated tiles are decoded from exactly the stated data lines;
// whatever follows those lines is not read. A bad input ends the run
// through Fail() with the number of the line at fault as the report's
// detail (FFFF from there on).
#pragma once

#include <cstdint>

#include "decoder/line_reader.h"
#include "tiles/tile_format.h"

namespace quillo {

// A compressed source read front to back: first its two header lines, then
// its tiles.
class CompressedSource {
 public:
  explicit CompressedSource(ReadBytes read) : lines_(std::move(read)) {}

  // Reads lines 1 and 2; fails unless they are the header compress writes.
  void ReadHeader();
  int64_t Tiles() const { return tiles_; }
  // Decodes the stated tiles from the stated data lines, in order, and
  // hands their rows over in blocks.
  void DecodeTiles(const OnTiles& on_tiles);

 private:
  uint8_t NextDataByte();

  LineReader lines_;
  int64_t tiles_ = 0;
  int64_t data_lines_left_ = 0;
};

}  // namespace quillo
