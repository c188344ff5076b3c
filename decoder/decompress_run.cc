#include "decoder/decompress_run.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/bits.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/text.h"
#include "decoder/tile_decoder.h"

namespace quillo {
namespace {

constexpr std::string_view kFirstLine = ";compressed with Quillo Compress";
constexpr std::string_view kDataHead = " .db %";
constexpr size_t kDataLineLength = 14;  // " .db %" and 8 digits

uint16_t LineDetail(int64_t line) { return static_cast<uint16_t>(std::min<int64_t>(line, 0xFFFF)); }

[[noreturn]] void FailAtLine(Failure failure, int64_t line) { Fail(failure, kOpDecode, LineDetail(line)); }

// A NumberText of a count: one space, then decimal digits without leading
// zeros. Takes it from the front of `text`.
std::optional<int64_t> TakeCount(std::string_view& text) {
  if (text.size() < 2 || text[0] != ' ') return std::nullopt;
  size_t digits = 1;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  --digits;
  // Eighteen digits keep every count and 8 x count inside 64 bits.
  if (digits == 0 || digits > 18 || (digits > 1 && text[1] == '0')) return std::nullopt;
  int64_t value = 0;
  std::from_chars(text.data() + 1, text.data() + 1 + digits, value);
  text.remove_prefix(1 + digits);
  return value;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// The start of a data line, as a file that stops in the middle of one ends.
bool IsStartOfDataLine(std::string_view line) {
  if (line.size() >= kDataLineLength) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (i < kDataHead.size() ? line[i] != kDataHead[i] : line[i] != '0' && line[i] != '1') return false;
  }
  return true;
}

}  // namespace

std::optional<uint8_t> DataLineByte(std::string_view line) {
  if (line.size() != kDataLineLength || !line.starts_with(kDataHead)) return std::nullopt;
  unsigned value = 0;
  for (size_t i = kDataHead.size(); i < kDataLineLength; ++i) {
    const unsigned digit = static_cast<unsigned char>(line[i]) - '0';
    if (digit > 1) return std::nullopt;
    value = (value << 1) | digit;
  }
  return static_cast<uint8_t>(value);
}

namespace {

// A data line with its line end, as the fast path takes it at `text` (16
// bytes readable): its length (16 with CR LF, 15 with LF alone) and its byte
// into `byte`, or 0 when none starts there. Three loads and a multiply:
// each "0"/"1" digit's low bit lands in the top byte, the first highest.
size_t DataLineAt(const char* text, uint8_t& byte) {
  constexpr uint64_t kHeadWord = [] {
    uint64_t word = 0;
    for (size_t i = 0; i < kDataHead.size(); ++i) {
      word |= uint64_t{static_cast<uint8_t>(kDataHead[i])} << (8 * i);
    }
    return word;
  }();
  constexpr uint64_t kHeadMask = (uint64_t{1} << (8 * kDataHead.size())) - 1;
  uint64_t head, digits;
  std::memcpy(&head, text, sizeof head);
  std::memcpy(&digits, text + kDataHead.size(), sizeof digits);
  head = LittleEndian64(head);
  digits = LittleEndian64(digits);
  if ((head & kHeadMask) != kHeadWord || (digits & 0xFEFEFEFEFEFEFEFEull) != 0x3030303030303030ull) return 0;
  byte = static_cast<uint8_t>(((digits & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
  if (text[kDataLineLength] == '\r' && text[kDataLineLength + 1] == '\n') return kDataLineLength + 2;
  return text[kDataLineLength] == '\n' ? kDataLineLength + 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- lines

std::optional<std::string_view> LineReader::Next(size_t longest) {
  carry_.clear();
  bool any = false;
  too_long_ = false;
  unended_ = false;
  // Up to `longest` characters and a CR; one byte past that without a line
  // feed shows the line is too long, whatever follows (/dev/zero, say).
  const size_t most = std::min(longest, kLongestLine) + 1;
  while (true) {
    if (position_ == end_) {
      if (!at_end_) {
        end_ = read_(block_.data(), block_.size());
        position_ = 0;
        at_end_ = end_ == 0;
      }
      if (at_end_) break;
    }
    const char* start = block_.data() + position_;
    const size_t size = std::min(end_ - position_, most + 1 - carry_.size());
    const char* line_feed = static_cast<const char*>(std::memchr(start, '\n', size));
    const size_t length = line_feed ? static_cast<size_t>(line_feed - start) : size;
    position_ += line_feed ? length + 1 : length;
    any = true;
    if (line_feed && carry_.empty()) {
      // The usual case: the whole line lies in the block.
      ++line_number_;
      std::string_view line(start, length);
      if (line.ends_with('\r')) line.remove_suffix(1);
      return line;
    }
    carry_.append(start, length);
    if (line_feed) break;
    if (carry_.size() > most) {
      too_long_ = true;
      break;
    }
  }
  if (!any) return std::nullopt;
  unended_ = at_end_ && !too_long_;
  ++line_number_;
  std::string_view line(carry_);
  if (!too_long_ && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

size_t LineReader::TakeDataLines(uint8_t* bytes, size_t most) {
  constexpr size_t kLookedAt = kDataLineLength + 2;
  const char* const block = block_.data();
  const size_t end = end_;  // held: the stores to `bytes` could alias it
  size_t position = position_;
  size_t count = 0;
  while (count < most && end - position >= kLookedAt) {
    const size_t length = DataLineAt(block + position, bytes[count]);
    if (length == 0) break;
    position += length;
    ++count;
  }
  position_ = position;
  line_number_ += static_cast<int64_t>(count);
  return count;
}

// ---------------------------------------------------------------- input

void CompressedSource::ReadHeader() {
  auto first = lines_.Next(kFirstLine.size());
  if (!first || *first != kFirstLine) FailAtLine(Failure::kBadCompressedSource, 1);
  auto second = lines_.Next();
  if (!second) FailAtLine(Failure::kCompressedSourceCutShort, 2);
  std::string_view text = *second;
  std::optional<int64_t> tiles, bytes;
  if (lines_.TooLong() || !TakeText(text, ";") || !(tiles = TakeCount(text)) || !TakeText(text, " tiles,") ||
      !(bytes = TakeCount(text)) || !TakeText(text, " bytes.")) {
    FailAtLine(Failure::kBadCompressedSource, 2);
  }
  tiles_ = *tiles;
  data_lines_left_ = *bytes;
}

uint8_t CompressedSource::NextDataByte() {
  auto line = lines_.Next(kDataLineLength);
  if (!line) FailAtLine(Failure::kCompressedSourceCutShort, lines_.LineNumber() + 1);
  auto byte = lines_.TooLong() ? std::nullopt : DataLineByte(*line);
  if (!byte) {
    const bool cut = lines_.LastLineUnended() && IsStartOfDataLine(*line);
    FailAtLine(cut ? Failure::kCompressedSourceCutShort : Failure::kBadDataLine, lines_.LineNumber());
  }
  return *byte;
}

size_t CompressedSource::ReadDataBytes(uint8_t* bytes, size_t most) {
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(most), data_lines_left_));
  size_t count = 0;
  while (count < wanted) {
    count += lines_.TakeDataLines(bytes + count, wanted - count);
    // Where the fast path stops, the plain one reads the line.
    if (count < wanted) bytes[count++] = NextDataByte();
  }
  data_lines_left_ -= static_cast<int64_t>(count);
  return count;
}

void CompressedSource::DecodeTiles(const OnRows& on_rows) {
  // Data lines are turned into bytes a chunk at a time; a tile whose code
  // may run past the chunk waits, with the bits before it dropped, for the
  // next one. The rows go out in blocks of 4096 tiles. A small source takes
  // buffers of its own size.
  const size_t chunk = static_cast<size_t>(std::min<int64_t>(int64_t{1} << 16, data_lines_left_));
  const size_t block = static_cast<size_t>(std::min<int64_t>(4096, tiles_));
  std::vector<uint8_t> bytes(chunk);
  std::vector<uint8_t> rows(8 * block);
  size_t filled = 0;
  size_t block_tiles = 0;
  int64_t start_bit = 0;
  int64_t tiles_left = tiles_;
  while (true) {
    filled += ReadDataBytes(bytes.data() + filled, chunk - filled);
    const bool data_done = data_lines_left_ == 0;
    BitReader reader(std::span<const uint8_t>(bytes.data(), filled), start_bit);
    while (tiles_left > 0) {
      uint8_t* const out = rows.data() + 8 * block_tiles;
      const size_t room = block - block_tiles;
      const size_t most = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(room), tiles_left));
      size_t count = DecodeTileRows(reader, most, out);
      if (count == 0) {
        // Near the end of the chunk: the plain decoder, which checks.
        if (!data_done && reader.Left() < kLongestCodeBits) break;
        auto tile = DecodeTile(reader);
        if (!tile) FailAtLine(Failure::kTileDataTooShort, lines_.LineNumber() + 1);
        std::copy(tile->tile.begin(), tile->tile.end(), out);
        count = 1;
      }
      block_tiles += count;
      tiles_left -= static_cast<int64_t>(count);
      if (block_tiles == block) {
        on_rows(rows);
        block_tiles = 0;
      }
    }
    if (data_done) break;
    // Data lines past the last tile are still read, so that a file cut
    // short is seen as such.
    const int64_t used = tiles_left > 0 ? reader.Position() : reader.Size();
    const size_t dropped = static_cast<size_t>(used / 8);
    std::copy(bytes.begin() + static_cast<ptrdiff_t>(dropped), bytes.begin() + static_cast<ptrdiff_t>(filled),
              bytes.begin());
    filled -= dropped;
    start_bit = used % 8;
  }
  if (block_tiles > 0) on_rows(std::span<const uint8_t>(rows.data(), 8 * block_tiles));
}

// ---------------------------------------------------------------- output

void WriteTileSource(CompressedSource& source, TileSourceWriter& writer) {
  writer.Line(";decompressed with Quillo Decompress");
  writer.Line(";" + NumberText(source.Tiles()) + " tiles");
  source.DecodeTiles([&](std::span<const uint8_t> rows) { writer.Tiles(rows); });
}

// ---------------------------------------------------------------- run

namespace {

void Decompress(InputFile& input, std::string_view output_name) {
  // The output goes to a new file moved into place at the end, so the input
  // may be that same file; its lock would only keep this run's output off it.
  input.ReleaseLock();
  CompressedSource source([&](char* buffer, size_t size) { return input.Read(buffer, size); });
  source.ReadHeader();

  OutputFile output = OutputFile::Create(output_name);
  // Decoding keeps this thread busy.
  TileSourceWriter writer(
      RowLayout::kTile, [&](std::string_view lines) { output.WriteLines(lines); },
      TileSourceWriter::WritingThreadsBeside(1));
  WriteTileSource(source, writer);
  writer.Finish();
  input.Close();
  output.Commit();
}

}  // namespace

void RunDecompress(const CommandLine& command_line) {
  const SplitNames names = SplitCommandLine(command_line.typed);
  InputFile input = InputFile::Open(names.first);
  try {
    Decompress(input, names.second);
  } catch (RunFailure& failure) {
    // A bad compressed source is its file's fault: name it in the report,
    // unless it was written while read, which is the true cause.
    if (failure.operation == kOpDecode) {
      failure.file = input.Name();
      input.Close();
    }
    throw;
  }
}

}  // namespace quillo
