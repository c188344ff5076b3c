#include "quillo/packed_input.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "codec/packed_tiles.h"
#include "codec/tile_index.h"
#include "decoder/line_reader.h"
#include "platform/failure.h"
#include "quillo/tile_input.h"
#include "tiles/tile_text.h"

namespace quillo {
namespace {

[[noreturn]] void FailAtLine(std::string_view name, int64_t line, std::string_view what) {
  FailWithMessage("line " + std::to_string(line) + ": " + std::string(what), name);
}

class PackedReader {
 public:
  PackedReader(InputCursor& cursor, std::string_view name) : name_(name), lines_(cursor.Sequential()) {}

  // The tiles to `on_tiles`; the blocks after them into `held` where given.
  void Read(const OnTiles& on_tiles, HeldTiles* held, int64_t& tiles) {
    const PackedCounts counts = ReadHeader();
    tiles = counts.tiles;
    if (held != nullptr) {
      const uint64_t most = held->marks.map_width != 0 ? DistinctTiles::kMostDistinct : kMostHeldTiles;
      if (static_cast<uint64_t>(counts.tiles) > most)
        FailWithMessage(std::to_string(counts.tiles) + " tiles, more than the " + std::to_string(most) +
                            " its " + (held->marks.map_width != 0 ? "map names" : "colours are read for"),
                        name_);
      held->colours_packed = held->marks.colours == MachineName(ColourMachine::kMsx);
    }
    if (!DecodePackedTiles(
            counts.tiles, counts.bytes, [&](uint8_t* bytes, size_t count) { ReadDataBytes(bytes, count); },
            on_tiles)) {
      FailAtLine(name_, lines_.LineNumber() + 1, "the data ends before the last tile");
    }
    if (!pending_.empty()) FailAtLine(name_, lines_.LineNumber(), "data after the stated data lines");
    const auto index = ReadBlocks(counts.tiles, held);
    if (!index) return;
    if (kept_.size() != static_cast<size_t>(counts.bytes)) {
      FailWithMessage("an index beside a stream too long to index", name_);
    }
    if (const auto fault = TileIndexFault(kept_, counts.tiles, *index)) {
      FailWithMessage("the index does not match the tiles: " + *fault, name_);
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

  // The bytes of a data line of a block after the data, at most `most`
  // of them in all.
  void AddTo(std::vector<uint8_t>& bytes, const PackedLine& line, size_t most, std::string_view block) {
    if (line.count > most - std::min(most, bytes.size()))
      FailAtLine(name_, lines_.LineNumber(), std::string(block) + " too long");
    bytes.insert(bytes.end(), line.bytes.begin(), line.bytes.begin() + static_cast<ptrdiff_t>(line.count));
  }

  // The blocks after the data, each the data lines after a label whose name
  // ends as BlockOfLabel says: the index, which is returned (none when the
  // file has none), and into `held` (else passed over) the colours and
  // the map. Any other label or constant ends a block.
  std::optional<std::vector<uint8_t>> ReadBlocks(int64_t tiles, HeldTiles* held) {
    std::optional<std::vector<uint8_t>> index;
    BlockKind block = BlockKind::kNone;
    std::vector<uint8_t> passed_over;
    const size_t most_colours = static_cast<size_t>(tiles) * (kTileBytes + 1) + 1;
    while (const auto text = lines_.Next()) {
      if (lines_.TooLong()) FailAtLine(name_, lines_.LineNumber(), "a line too long for a packed source");
      const PackedLine line = ClassifyPackedLine(*text);
      if (line.kind == PackedLine::kLabel) {
        block = BlockOfLabel(line.name);
        if (block == BlockKind::kIndex && index) FailAtLine(name_, lines_.LineNumber(), "a second index");
        if (block == BlockKind::kIndex) index.emplace();
        if (block == BlockKind::kMap && (held == nullptr || held->marks.map_width == 0))
          FailWithMessage("holds a map, but no line after the header says its size", name_);
        if (block == BlockKind::kMap) held->has_map_block = true;
        passed_over.clear();
      } else if (line.kind == PackedLine::kData) {
        switch (block) {
          case BlockKind::kNone: FailAtLine(name_, lines_.LineNumber(), "data after the stated data lines");
          case BlockKind::kIndex: AddTo(*index, line, kKeptBytes + 1, "an index"); break;
          case BlockKind::kColours:
            AddTo(held != nullptr ? held->colours : passed_over, line, most_colours, "the colours");
            break;
          case BlockKind::kMap: AddTo(held->map, line, kMostMapCells * 2, "the map"); break;
        }
      } else if (line.kind == PackedLine::kOther || line.kind == PackedLine::kByte) {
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

}  // namespace

void ReadPackedTiles(InputCursor& cursor, RunSummary& summary, const OnTiles& on_tiles) {
  PackedReader(cursor, cursor.Input().name).Read(on_tiles, nullptr, summary.stats.tiles);
}

void ReadPackedHeld(InputCursor& cursor, HeldTiles& held) {
  int64_t tiles = 0;
  PackedReader(cursor, cursor.Input().name)
      .Read([&](std::span<const TileRow> rows) { held.patterns.Add(rows); }, &held, tiles);
}

}  // namespace quillo
