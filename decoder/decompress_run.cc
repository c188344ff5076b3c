#include "decoder/decompress_run.h"

#include <algorithm>
#include <charconv>
#include <cstring>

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

// The eight digits of a data line as a byte, or none.
std::optional<uint8_t> DataByte(std::string_view line) {
  if (line.size() != kDataLineLength || !line.starts_with(kDataHead)) return std::nullopt;
  unsigned value = 0;
  for (size_t i = kDataHead.size(); i < kDataLineLength; ++i) {
    const unsigned digit = static_cast<unsigned char>(line[i]) - '0';
    if (digit > 1) return std::nullopt;
    value = (value << 1) | digit;
  }
  return static_cast<uint8_t>(value);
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
  auto byte = lines_.TooLong() ? std::nullopt : DataByte(*line);
  if (!byte) {
    const bool cut = lines_.LastLineUnended() && IsStartOfDataLine(*line);
    FailAtLine(cut ? Failure::kCompressedSourceCutShort : Failure::kBadDataLine, lines_.LineNumber());
  }
  --data_lines_left_;
  return *byte;
}

void CompressedSource::DecodeTiles(const std::function<void(const Tile&)>& on_tile) {
  // Data lines are turned into bytes a chunk at a time; a tile whose code
  // may run past the chunk waits, with the bits before it dropped, for the
  // next one.
  constexpr size_t kChunk = 4096;
  std::vector<uint8_t> bytes;
  bytes.reserve(kChunk + kLongestCodeBits / 8 + 1);
  int64_t start_bit = 0;
  int64_t tiles_left = tiles_;
  while (true) {
    while (bytes.size() < kChunk && data_lines_left_ > 0) bytes.push_back(NextDataByte());
    const bool data_done = data_lines_left_ == 0;
    BitReader reader(bytes, start_bit);
    while (tiles_left > 0 && (data_done || reader.Left() >= kLongestCodeBits)) {
      auto tile = DecodeTile(reader);
      if (!tile) FailAtLine(Failure::kTileDataTooShort, lines_.LineNumber() + 1);
      on_tile(tile->tile);
      --tiles_left;
    }
    if (data_done) return;
    // Data lines past the last tile are still read, so that a file cut
    // short is seen as such.
    const int64_t used = tiles_left > 0 ? reader.Position() : reader.Size();
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(used / 8));
    start_bit = used % 8;
  }
}

// ---------------------------------------------------------------- output

void WriteTileSource(CompressedSource& source, TileSourceWriter& writer) {
  writer.Line(";decompressed with Quillo Decompress");
  writer.Line(";" + NumberText(source.Tiles()) + " tiles");
  source.DecodeTiles([&](const Tile& tile) { writer.Tiles(tile); });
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
  TileSourceWriter writer(RowLayout::kTile, [&](std::string_view lines) { output.WriteLines(lines); });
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
    // A bad compressed source is its file's fault: name it in the report.
    if (failure.operation == kOpDecode) failure.file = input.Name();
    throw;
  }
}

}  // namespace quillo
