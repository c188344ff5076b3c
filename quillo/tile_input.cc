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
#include "quillo/held_input.h"
#include "quillo/packed_input.h"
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
  LineReader lines(cursor.Sequential());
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

namespace {

// The patterns of tiles in colour, for a reader of patterns alone.
OnColourTiles PatternsTo(const OnTiles& on_tiles) {
  return [&on_tiles](std::span<const ColourTile> tiles) { on_tiles(PatternsOf(tiles)); };
}

// A packed source's tiles held to the end, for its map or colours.
void ReadHeldPacked(InputCursor& cursor, const TextMarks& marks, std::optional<ColourMachine> machine,
                    RunSummary& summary, const OnColourTiles& on_tiles) {
  HeldTiles held;
  held.marks = marks;
  ReadPackedHeld(cursor, held);
  HandOnHeld(held, machine, cursor.Input().name, summary, on_tiles);
}

}  // namespace

void ReadTiles(InputCursor& cursor, InputForm form, const Options& options, RunSummary& summary,
               const OnTiles& on_tiles) {
  const InputBytes& input = cursor.Input();
  // A text form with a map gives its picture's cells, by the map.
  const bool mapped = (form == InputForm::kPacked || form == InputForm::kSource) &&
                      MarksAtStart(cursor.Start()).map_width != 0;
  if (mapped && form == InputForm::kPacked) {
    ReadHeldPacked(cursor, MarksAtStart(cursor.Start()), std::nullopt, summary, PatternsTo(on_tiles));
    return;
  }
  if (mapped) {
    ReadMarkedSource(cursor, std::nullopt, summary, PatternsTo(on_tiles));
    return;
  }
  switch (form) {
    case InputForm::kBin: ReadBinaryTiles(cursor, summary, on_tiles); return;
    case InputForm::kPacked: ReadPackedTiles(cursor, summary, on_tiles); return;
    case InputForm::kPackedBin: {
      const auto tiles = DecodeTilesToTheEnd(cursor.Sequential(), on_tiles);
      if (!tiles) FailWithMessage("the packed bytes end inside a tile", input.name);
      summary.stats.tiles = *tiles;
      return;
    }
    case InputForm::kPng: ReadPictureTiles(cursor, options, summary, on_tiles); return;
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

void ReadColourTiles(InputCursor& cursor, InputForm form, const Options& options, RunSummary& summary,
                     const OnColourTiles& on_tiles) {
  if (!options.colour) {
    // Tiles with no colours, their colour data 0.
    std::vector<ColourTile> tiles;
    ReadTiles(cursor, form, options, summary, [&](std::span<const TileRow> rows) {
      tiles.assign(rows.size() / kTileBytes, ColourTile{});
      for (size_t i = 0; i < tiles.size(); ++i)
        std::copy_n(rows.begin() + static_cast<ptrdiff_t>(i * kTileBytes), kTileBytes,
                    tiles[i].pattern.begin());
      on_tiles(tiles);
    });
    return;
  }
  switch (form) {
    case InputForm::kBin: ReadColourBinary(cursor, *options.colour, summary, on_tiles); return;
    case InputForm::kPacked:
      ReadHeldPacked(cursor, MarksAtStart(cursor.Start()), options.colour, summary, on_tiles);
      return;
    case InputForm::kPng: ReadPictureColourTiles(cursor, options, summary, on_tiles); return;
    case InputForm::kSource: ReadMarkedSource(cursor, options.colour, summary, on_tiles); return;
    case InputForm::kPackedBin:
      FailWithMessage("the packed bytes alone hold no colours: --colour reads them beside their tiles",
                      cursor.Input().name);
  }
}

void PackTiles(InputCursor& cursor, InputForm form, const Options& options, RunSummary& summary,
               BitStream& stream) {
  if (form == InputForm::kSource && !IsHexTileSource(cursor) && MarksAtStart(cursor.Start()).map_width == 0) {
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
