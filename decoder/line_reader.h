// Lines of an input read in blocks, with a fast path for runs of the data
// lines compress writes (tiles/tile_text.h spells them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_io.h"
#include "tiles/tile_text.h"

namespace quillo {

// Lines of an input read in blocks: only one block and one short line are
// ever held.
class LineReader {
 public:
  static constexpr size_t kBlockSize = 1 << 16;
  // No line of a compressed source is longer (line 2 with 64-bit counts
  // takes 121 characters).
  static constexpr size_t kLongestLine = kLongestHeaderLine;

  explicit LineReader(ReadBytes read) : read_(std::move(read)), block_(kBlockSize) {}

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
  ReadBytes read_;
  std::vector<char> block_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  std::string carry_;  // a line that spans blocks
  bool too_long_ = false;
  bool unended_ = false;
  int64_t line_number_ = 0;
};

}  // namespace quillo
