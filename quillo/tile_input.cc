#include "quillo/tile_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/packed_tiles.h"
#include "codec/tile_encoder.h"
#include "codec/tile_index.h"
#include "common/bits.h"
#include "decoder/line_reader.h"
#include "platform/failure.h"
#include "quillo/picture_input.h"
#include "tiles/tile_text.h"

namespace quillo {
namespace {

constexpr size_t kBlockSize = size_t{64} * 1024;  // binary input, whole tiles

// ---------------------------------------------------------------- binary tiles

void ReadBinaryTiles(InputCursor& cursor, RunSummary& summary, const OnTiles& on_tiles) {
  std::vector<uint8_t> block(kBlockSize);
  size_t filled = 0;
  for (;;) {
    const size_t got = cursor.Read(block.data() + filled, block.size() - filled);
    filled += got;
    if (filled == block.size() || got == 0) {
      const size_t whole = filled / kTileBytes * kTileBytes;
      if (whole > 0) on_tiles(std::span<const uint8_t>(block.data(), whole));
      summary.stats.tiles += static_cast<int64_t>(whole / kTileBytes);
      if (got == 0) {
        summary.bytes_left_out = static_cast<int64_t>(filled - whole);
        return;
      }
      filled = 0;
    }
  }
}

// ---------------------------------------------------------------- packed source

[[noreturn]] void FailAtLine(std::string_view name, int64_t line, std::string_view what) {
  FailWithMessage("line " + std::to_string(line) + ": " + std::string(what), name);
}

// A packed source in any syntax pack writes: the two header lines, the
// stated data lines (labels, constants and comments may stand between
// them), then, where there is one, the index under its label.
class PackedReader {
 public:
  PackedReader(InputCursor& cursor, std::string_view name)
      : name_(name), lines_([&cursor](uint8_t* buffer, size_t size) { return cursor.Read(buffer, size); }) {}

  void Read(RunSummary& summary, const OnTiles& on_tiles) {
    const PackedCounts counts = ReadHeader();
    summary.stats.tiles = counts.tiles;
    if (!DecodePackedTiles(
            counts.tiles, counts.bytes, [&](uint8_t* bytes, size_t count) { ReadDataBytes(bytes, count); },
            on_tiles)) {
      FailAtLine(name_, lines_.LineNumber() + 1, "the data ends before the last tile");
    }
    if (!pending_.empty()) FailAtLine(name_, lines_.LineNumber(), "data after the stated data lines");
    if (const auto index = ReadIndex()) {
      if (kept_.size() != static_cast<size_t>(counts.bytes)) {
        FailWithMessage("an index beside a stream too long to index", name_);
      }
      if (const auto fault = TileIndexFault(kept_, counts.tiles, *index)) {
        FailWithMessage("the index does not match the tiles: " + *fault, name_);
      }
    }
  }

 private:
  // An indexed stream is at most this long; a longer one is not kept.
  static constexpr size_t kKeptBytes = 65535 / 8 + 1;

  PackedCounts ReadHeader() {
    const auto first = lines_.Next();
    const auto syntax = first ? PackedTitleSyntax(*first) : std::nullopt;
    if (!syntax) FailAtLine(name_, 1, "not a packed source");
    const auto second = lines_.Next();
    const auto counts = second && !lines_.TooLong() ? ParsePackedTotals(*second, *syntax) : std::nullopt;
    if (!counts) FailAtLine(name_, 2, "not the tile and byte counts of a packed source");
    return *counts;
  }

  // The next line, or the run ends: the file stops before its data.
  PackedLine NextLine() {
    const auto line = lines_.Next();
    if (!line) FailAtLine(name_, lines_.LineNumber() + 1, "the file ends before the data it states");
    if (lines_.TooLong()) FailAtLine(name_, lines_.LineNumber(), "a line too long for a packed source");
    return ClassifyPackedLine(*line);
  }

  void ReadDataBytes(uint8_t* bytes, size_t count) {
    // The rest of a line of several bytes that the last call cut.
    size_t done = std::min(count, pending_.size());
    std::copy_n(pending_.begin(), done, bytes);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(done));
    while (done < count) {
      // compress's own data lines by decompress's fast path; any other
      // line, and a line the block cuts, line by line.
      const size_t taken = lines_.TakeDataLines(bytes + done, count - done);
      Keep(bytes + done, taken);
      done += taken;
      if (done == count) return;
      const PackedLine line = NextLine();
      if (line.kind == PackedLine::kData) {
        Keep(line.bytes.data(), line.count);
        const size_t taken_now = std::min(line.count, count - done);
        std::copy_n(line.bytes.begin(), taken_now, bytes + done);
        done += taken_now;
        pending_.assign(line.bytes.begin() + static_cast<ptrdiff_t>(taken_now),
                        line.bytes.begin() + static_cast<ptrdiff_t>(line.count));
        continue;
      }
      // Only what goes before the data may stand between its lines.
      if (line.kind != PackedLine::kComment && line.kind != PackedLine::kLabel) {
        FailAtLine(name_, lines_.LineNumber(), "not a data line");
      }
    }
  }

  // The stream's first bytes, while it may still be indexed.
  void Keep(const uint8_t* bytes, size_t count) {
    const size_t room = kKeptBytes - std::min(kept_.size(), kKeptBytes);
    kept_.insert(kept_.end(), bytes, bytes + std::min(count, room));
  }

  // The index after the data: the bytes of the data lines that follow a
  // label whose name ends in _INDEX. None when the file has no such label.
  std::optional<std::vector<uint8_t>> ReadIndex() {
    std::optional<std::vector<uint8_t>> index;
    while (const auto text = lines_.Next()) {
      if (lines_.TooLong()) FailAtLine(name_, lines_.LineNumber(), "a line too long for a packed source");
      const PackedLine line = ClassifyPackedLine(*text);
      if (line.kind == PackedLine::kLabel && line.name.ends_with("_INDEX")) {
        if (index) FailAtLine(name_, lines_.LineNumber(), "a second index");
        index.emplace();
      } else if (line.kind == PackedLine::kData) {
        if (!index) FailAtLine(name_, lines_.LineNumber(), "data after the stated data lines");
        if (index->size() > kKeptBytes) FailAtLine(name_, lines_.LineNumber(), "an index too long");
        index->insert(index->end(), line.bytes.begin(),
                      line.bytes.begin() + static_cast<ptrdiff_t>(line.count));
      } else if (line.kind == PackedLine::kOther) {
        FailAtLine(name_, lines_.LineNumber(), "not a line of a packed source");
      }
    }
    return index;
  }

  std::string name_;
  LineReader lines_;
  std::vector<uint8_t> kept_;     // the stream's bytes, while it may be indexed
  std::vector<uint8_t> pending_;  // of a data line, past the bytes asked for
};

// ---------------------------------------------------------------- tile source

// A row of C tile source: a hexadecimal data line of one byte (0x18,), as
// `source --syntax c` writes it; a line of several is packed data.
bool IsTileRowLine(const PackedLine& line) {
  return line.kind == PackedLine::kData && line.hex && line.count == 1;
}

// Tile source in C, as `source --syntax c` writes it: a row for each
// hexadecimal data line (0x18,), whatever else stands between them; rows
// after the last whole tile are dropped, as the scan drops them.
void ReadCTileSource(InputCursor& cursor, RunSummary& summary, const OnTiles& on_tiles) {
  LineReader lines([&cursor](uint8_t* buffer, size_t size) { return cursor.Read(buffer, size); });
  std::vector<uint8_t> rows;
  rows.reserve(kBlockSize);
  while (const auto text = lines.Next(LineReader::kLongestLine)) {
    if (lines.TooLong()) continue;  // a long comment, say: no row
    const PackedLine line = ClassifyPackedLine(*text);
    if (!IsTileRowLine(line)) continue;
    rows.push_back(line.byte);
    if (rows.size() == kBlockSize) {
      on_tiles(rows);
      summary.stats.tiles += static_cast<int64_t>(rows.size() / kTileBytes);
      rows.clear();
    }
  }
  summary.stats.rows_left_out = static_cast<int64_t>(rows.size() % kTileBytes);
  rows.resize(rows.size() / kTileBytes * kTileBytes);
  if (!rows.empty()) on_tiles(rows);
  summary.stats.tiles += static_cast<int64_t>(rows.size() / kTileBytes);
}

// Tile source whose rows the scan cannot see (C's): its start holds
// hexadecimal data lines and no row the scan finds. A start that is not the
// whole input is looked at up to its last line end, where no row or line
// is cut. Any other source is read by the scan, as compress reads it, so
// that no comment, first line or mark can turn it into C.
bool IsHexTileSource(const InputCursor& cursor) {
  std::string_view start = cursor.Start();
  if (!cursor.StartIsWhole()) start = start.substr(0, start.rfind('\n') + 1);
  if (!FindTileRows(start).empty()) return false;
  for (size_t at = 0; at < start.size();) {
    const size_t end = std::min(start.find('\n', at), start.size());
    std::string_view text = start.substr(at, end - at);
    if (text.ends_with('\r')) text.remove_suffix(1);
    const PackedLine line = ClassifyPackedLine(text);
    if (IsTileRowLine(line)) return true;
    at = end + 1;
  }
  return false;
}

// The scan as compress runs it: at the input's places when it has a length.
void ScanInput(InputCursor& cursor, const InputBytes& input, BitStream& stream, TileStats& stats,
               const ScanOptions& options) {
  if (input.length) {
    ScanSource(input.read_at, *input.length, stream, stats, options);
  } else {
    ScanSource(cursor.Sequential(), stream, stats, options);
  }
}

}  // namespace

InputCursor::InputCursor(const InputBytes& input) : input_(input) {
  start_.resize(kDetectBytes);
  size_t filled = 0;
  if (input.length) {
    filled =
        input.read_at(start_.data(), static_cast<size_t>(std::min<uint64_t>(kDetectBytes, *input.length)), 0);
  } else {
    while (filled < start_.size()) {
      const size_t got = input.read(start_.data() + filled, start_.size() - filled);
      if (got == 0) {
        start_is_whole_ = true;
        break;
      }
      filled += got;
    }
  }
  if (input.length) start_is_whole_ = *input.length <= kDetectBytes;
  start_.resize(filled);
}

size_t InputCursor::Read(uint8_t* buffer, size_t size) {
  if (input_.length) {
    const uint64_t left = *input_.length - std::min(offset_, *input_.length);
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, left));
    if (wanted == 0) return 0;
    const size_t got = input_.read_at(buffer, wanted, offset_);
    offset_ += got;
    return got;
  }
  if (start_used_ < start_.size()) {
    const size_t count = std::min(size, start_.size() - start_used_);
    std::memcpy(buffer, start_.data() + start_used_, count);
    start_used_ += count;
    return count;
  }
  return input_.read(buffer, size);
}

ReadBytes InputCursor::Sequential() {
  return [this](uint8_t* buffer, size_t size) { return Read(buffer, size); };
}

InputForm DetectForm(std::string_view name, std::string_view start) {
  if (IsPngSignature(start)) return InputForm::kPng;
  std::string_view first = start.substr(0, start.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (PackedTitleSyntax(first)) return InputForm::kPacked;
  std::string lower(name.substr(name.size() >= 4 ? name.size() - 4 : 0));
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == ".bin") return InputForm::kBin;
  return InputForm::kSource;
}

void ReadTiles(InputCursor& cursor, InputForm form, const Options& options, RunSummary& summary,
               const OnTiles& on_tiles) {
  const InputBytes& input = cursor.Input();
  switch (form) {
    case InputForm::kBin: ReadBinaryTiles(cursor, summary, on_tiles); return;
    case InputForm::kPacked: PackedReader(cursor, input.name).Read(summary, on_tiles); return;
    case InputForm::kPackedBin: {
      const auto tiles = DecodeTilesToTheEnd(cursor.Sequential(), on_tiles);
      if (!tiles) FailWithMessage("the packed bytes end inside a tile", input.name);
      summary.stats.tiles = *tiles;
      return;
    }
    case InputForm::kPng:
      summary.stats.tiles = ReadPictureTiles(cursor, input.name, options, summary.picture_note, on_tiles);
      return;
    case InputForm::kSource: {
      if (IsHexTileSource(cursor)) {
        ReadCTileSource(cursor, summary, on_tiles);
        return;
      }
      BitStream unused;
      ScanOptions scan;
      scan.on_tiles = on_tiles;
      ScanInput(cursor, input, unused, summary.stats, scan);
      return;
    }
  }
}

void PackTiles(InputCursor& cursor, InputForm form, const Options& options, RunSummary& summary,
               BitStream& stream) {
  if (form == InputForm::kSource && !IsHexTileSource(cursor)) {
    ScanInput(cursor, cursor.Input(), stream, summary.stats, {});
    return;
  }
  TileStats classes;
  ReadTiles(cursor, form, options, summary, [&](std::span<const uint8_t> rows) {
    for (size_t at = 0; at + kTileBytes <= rows.size(); at += kTileBytes) {
      uint64_t tile;
      std::memcpy(&tile, rows.data() + at, kTileBytes);
      CompressTileRows(LittleEndian64(tile), stream, classes);
    }
  });
  summary.stats.classes = classes.classes;
}

}  // namespace quillo
