/*
 * Checks the two header lines, then feeds the packed tile decoder with bytes taken from the data
 * lines. ReadHeader must run first, as it sets the tile and line counts DecodeTiles works from. A
 * rejected line leaves through FailAtLine with its number.
 */
#include "decoder/compressed_source.h"

#include <algorithm>

#include "codec/packed_tiles.h"
#include "platform/failure.h"
#include "tiles/tile_text.h"

namespace quillo {
namespace {

uint16_t LineDetail(int64_t line) { return static_cast<uint16_t>(std::min<int64_t>(line, 0xFFFF)); }

[[noreturn]] void FailAtLine(Failure failure, int64_t line) { Fail(failure, kOpDecode, LineDetail(line)); }

}  // namespace

void CompressedSource::ReadHeader() {
  // compress's own title only: decompress reads what compress writes.
  const std::string title = PackedTitle(Syntax::kGnu);
  auto first = lines_.Next(title.size());
  if (!first || *first != title) FailAtLine(Failure::kBadCompressedSource, 1);
  auto second = lines_.Next();
  if (!second) FailAtLine(Failure::kCompressedSourceCutShort, 2);
  std::optional<PackedCounts> counts;
  // Length is tested first, because the start of an overlong line could parse as valid totals.
  if (lines_.TooLong() || !(counts = ParsePackedTotals(*second, Syntax::kGnu))) {
    FailAtLine(Failure::kBadCompressedSource, 2);
  }
  tiles_ = counts->tiles;
  data_lines_left_ = counts->bytes;
}

uint8_t CompressedSource::NextDataByte() {
  auto line = lines_.Next(kDataLineLength);
  if (!line) FailAtLine(Failure::kCompressedSourceCutShort, lines_.LineNumber() + 1);
  auto byte = lines_.TooLong() ? std::nullopt : DataLineByte(*line);
  if (!byte) {
    // An unended last line that begins like a data line means the file was truncated; another
    // mismatch is a bad line.
    const bool cut = lines_.LastLineUnended() && IsStartOfDataLine(*line);
    FailAtLine(cut ? Failure::kCompressedSourceCutShort : Failure::kBadDataLine, lines_.LineNumber());
  }
  return *byte;
}

void CompressedSource::DecodeTiles(const OnTiles& on_tiles) {
  const auto read = [&](uint8_t* bytes, size_t count) {
    for (size_t done = 0; done < count;) {
      done += lines_.TakeDataLines(bytes + done, count - done);
      // Where the fast path stops, the plain one reads the line.
      if (done < count) bytes[done++] = NextDataByte();
    }
  };
  if (!DecodePackedTiles(tiles_, data_lines_left_, read, on_tiles)) {
    FailAtLine(Failure::kTileDataTooShort, lines_.LineNumber() + 1);
  }
  data_lines_left_ = 0;
}

}  // namespace quillo
