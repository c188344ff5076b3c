// The host decoder's run: a compressed source in, a tile source out.
//
// The compressed source, as compress writes it (lines end in CR LF; LF
// alone is taken too, for a file that went through an editor):
//   ;compressed with Quillo Compress
//   ; <tiles> tiles, <bytes> bytes.<the rest of the statistics>
//    .db %<8 digits>         <bytes> lines: the tile code, first bit leftmost
// Exactly the stated tiles are decoded from exactly the stated data lines;
// whatever follows those lines is not read.
//
// The tile source, laid out as TALVEN writes one (every line ends in CR LF;
// common/tile_source_writer.h):
//   ;decompressed with Quillo Decompress
//   ; <tiles> tiles
//   ; Tile <n>                     n = 0, 1, ...
//                 .db %<8 digits>  eight lines, top row first (14 spaces)
//
// A bad input ends the run through Fail() with the number of the line at
// fault as the report's detail (FFFF from there on); the output is then
// removed, and an existing file of its name is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/tile_source_writer.h"
#include "common/usage.h"
#include "tiles/tile_format.h"

namespace quillo {

inline constexpr std::string_view kDecompressModule = "DECOMPRS";

// What --help and --version answer (decompress_help.cc).
extern const ToolInfo kDecompressInfo;

// Puts the next bytes of the input into `buffer`, at most `size`; 0 at its end.
using ReadBlock = std::function<size_t(char* buffer, size_t size)>;

// The byte of a data line (its line end left out): " .db %" and eight
// "0"/"1" digits, the first digit as the top bit; none for any other line.
std::optional<uint8_t> DataLineByte(std::string_view line);

// Lines of an input read in blocks: only one block and one short line are
// ever held.
class LineReader {
 public:
  static constexpr size_t kBlockSize = 1 << 16;
  // No line of a compressed source is longer (line 2 with 64-bit counts
  // takes 121 characters).
  static constexpr size_t kLongestLine = 128;

  explicit LineReader(ReadBlock read) : read_(std::move(read)), block_(kBlockSize) {}

  // The next line without its line end (LF or CR LF); none at the end of the
  // input. The view lasts until the next call. A line of more than `longest`
  // characters is not read to its end: its first ones come back, TooLong()
  // says so, and the reader is then left inside it.
  std::optional<std::string_view> Next(size_t longest = kLongestLine);
  bool TooLong() const { return too_long_; }
  // The line Next() returned last was the end of the input, with no line end.
  bool LastLineUnended() const { return unended_; }
  // The number of the line read last, from 1.
  int64_t LineNumber() const { return line_number_; }

  // The fast path of Next() and DataLineByte() for a run of data lines:
  // up to `most` lines that are each a data line and CR LF or LF alone,
  // their bytes into `bytes`. Stops at any other line and at a line the
  // block may cut, for Next() to read. Returns how many it took.
  size_t TakeDataLines(uint8_t* bytes, size_t most);

 private:
  ReadBlock read_;
  std::vector<char> block_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  std::string carry_;  // a line that spans blocks
  bool too_long_ = false;
  bool unended_ = false;
  int64_t line_number_ = 0;
};

// A compressed source read front to back: first its two header lines, then
// its tiles.
class CompressedSource {
 public:
  explicit CompressedSource(ReadBlock read) : lines_(std::move(read)) {}

  // Reads lines 1 and 2; fails unless they are the header compress writes.
  void ReadHeader();
  int64_t Tiles() const { return tiles_; }
  // Takes rows of whole tiles, eight bytes a tile, top row first.
  using OnRows = std::function<void(std::span<const uint8_t> rows)>;
  // Decodes the stated tiles from the stated data lines, in order, and
  // hands their rows over in blocks.
  void DecodeTiles(const OnRows& on_rows);

 private:
  // The bytes of the next data lines, as many as fit and are stated.
  size_t ReadDataBytes(uint8_t* bytes, size_t most);
  uint8_t NextDataByte();

  LineReader lines_;
  int64_t tiles_ = 0;
  int64_t data_lines_left_ = 0;
};

// The tile source of `source`, its header read: the two header lines, then
// its tiles in order.
void WriteTileSource(CompressedSource& source, TileSourceWriter& writer);

// decompress COMPRESSED.Z80 TILES.Z80: the names split as for the other
// tools, the files opened and created under the names as typed.
void RunDecompress(const CommandLine& command_line);

}  // namespace quillo
