/*
 * Writes tiles together with their colours and map, as blocks beside a packed stream, as source
 * text or as plain binary. In each form patterns go out first and colours wait in a store of their
 * own, kept in the same tile order so that the two can be paired again by position. With --unique
 * the patterns wait too: TileGathering numbers the tiles as batches arrive, and only after its
 * Finish are the distinct ones written, then the map that refers to them by number.
 */
#include "quillo/colour_output.h"

#include <algorithm>
#include <vector>

#include "codec/tile_encoder.h"
#include "compressor/scratch_spill.h"
#include "platform/failure.h"
#include "quillo/tile_input.h"
#include "tiles/tile_source_writer.h"
#include "tiles/tile_text.h"

namespace quillo {

std::string ArrayName(const Options& options) {
  return options.label.value_or(std::string(kDefaultArrayName));
}

bool Labelled(const Options& options) {
  return options.label || FormOf(options.syntax).always_labelled || options.colour || options.unique;
}

// place_ counts tiles across calls, and a repeated tile gets the number it had before, so every
// tile fills one map entry while only new ones grow distinct_. The grid is taken up only before
// the first tile, so a reader has to set summary.grid before it hands on its first batch.
void TileGathering::Add(std::span<const ColourTile> tiles, const RunSummary& summary) {
  if (place_ == 0 && summary.grid) {
    grid_ = summary.grid;
    map_.width = grid_->width;
    map_.height = grid_->height;
    map_.entries.resize(static_cast<size_t>(grid_->Cells()));
  }
  for (const ColourTile& tile : tiles) {
    const std::optional<uint32_t> number = distinct_.Add(tile);
    if (!number)
      FailWithMessage("more than " + std::to_string(DistinctTiles::kMostDistinct) +
                          " distinct tiles, the most a map's 16-bit entries name",
                      name_);
    // Within the grid the order of arrival is turned into a cell; tiles past its end are appended,
    // which makes Finish drop the grid's shape.
    if (grid_ && place_ < grid_->Cells()) {
      map_.entries[static_cast<size_t>(CellOfTile(*grid_, place_))] = static_cast<uint16_t>(*number);
    } else {
      // Tested before the append, so a map of exactly kMostMapCells entries is still accepted.
      if (map_.entries.size() == kMostMapCells)
        FailWithMessage(
            "more than " + std::to_string(kMostMapCells) + " tiles for a map (the most cells a picture has)",
            name_);
      map_.entries.push_back(static_cast<uint16_t>(*number));
    }
    ++place_;
  }
}

void TileGathering::Finish(RunSummary& summary) {
  // Tiles that came as a list make a map one row high.
  if (!grid_ || place_ != grid_->Cells()) {
    // A 32x24 grid keeps its shape when exactly 768 tiles came; a 769th was appended, and the map
    // becomes 769x1.
    map_.width = static_cast<uint32_t>(map_.entries.size());
    map_.height = map_.entries.empty() ? 0 : 1;
  }
  summary.map_cells = map_.entries.size();
}

namespace {

// The bytes of `blocks` records, in order, as a block's bytes: in pieces
// of 64 KiB, as a writer takes them in one go, not a record at a time.
BlockBytes RecordsOf(const TileBlocks& blocks) {
  // The function returned refers to `blocks` and copies nothing, so they must outlive it. With no
  // records, `take` is not called at all.
  return [&blocks](const auto& take) {
    std::vector<uint8_t> piece;
    for (uint64_t n = 0; n < blocks.Count(); ++n) {
      const std::span<const uint8_t> record = blocks.At(n);
      piece.insert(piece.end(), record.begin(), record.end());
      // Goes on gathering until the piece is full or the last record is in, so a short last piece
      // is handed on too: 10000 records of 8 bytes go as 65536 bytes and then 14464.
      if (piece.size() < (size_t{1} << 16) && n + 1 < blocks.Count()) continue;
      take(piece);
      piece.clear();
    }
  };
}

BlockBytes HeldBytes(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
  // Captures the shared pointer by value, so the bytes live as long as the function does, even
  // after the caller's own pointer is gone.
  return [bytes](const auto& take) { take(*bytes); };
}

}  // namespace

PackedBeside::PackedBeside(const Options& options, const std::string& beside)
    : options_(options),
      colour_stream_(SpillToScratch(beside, ScratchOrder::kBesideFirst)),
      gathering_(options.input) {}

// Called once for each tile written, which keeps colours in the order of the patterns. A Spectrum
// attribute is stored as it is, one byte; the MSX's eight bytes are compressed like a pattern, but
// into a separate stream and with separate statistics, so `classes` describes patterns alone.
void PackedBeside::Encode(const ColourTile& tile, BitStream& stream, TileStats& classes) {
  CompressTile(tile.pattern, stream, classes);
  if (options_.colour == ColourMachine::kZxSpectrum) attributes_.Add(std::span(tile.colours).first(1));
  if (options_.colour == ColourMachine::kMsx) CompressTile(tile.colours, colour_stream_, colour_classes_);
}

void PackedBeside::Read(InputCursor& cursor, InputForm form, RunSummary& summary, BitStream& stream) {
  TileStats classes;
  ReadColourTiles(cursor, form, options_, summary, [&](std::span<const ColourTile> tiles) {
    if (options_.unique) {
      gathering_.Add(tiles, summary);
      return;
    }
    for (const ColourTile& tile : tiles) Encode(tile, stream, classes);
  });
  if (options_.unique) {
    gathering_.Finish(summary);
    // Encoded in the order of their numbers, so that a map entry is also the tile's position in
    // the stream.
    for (const ColourTile& tile : gathering_.Distinct().Tiles()) Encode(tile, stream, classes);
    // Replaces the count of tiles read, since the stream holds just the distinct ones.
    summary.stats.tiles = gathering_.Distinct().Count();
  }
  summary.stats.classes = classes.classes;
}

// Call after Read, which fills what is described here. The colour blocks only refer to this
// object's stores and produce their bytes when asked, so it has to live until `data` has been
// written.
void PackedBeside::AddBlocks(PackedData& data, RunSummary& summary) {
  const std::string name = ArrayName(options_);
  if (options_.colour) {
    data.marks.colours = std::string(MachineName(*options_.colour));
    if (*options_.colour == ColourMachine::kZxSpectrum) {
      // The record count serves as the size in bytes because attributes_ holds records of one
      // byte.
      data.blocks.push_back({Part::kColours,
                             ColoursName(name),
                             {},
                             true,
                             static_cast<int64_t>(attributes_.Count()),
                             RecordsOf(attributes_)});
    } else {
      // Size counts bits, so the stream is padded first to make the division exact: 13 bits become
      // 16, hence 2 bytes.
      colour_stream_.PadToByte();
      data.blocks.push_back(
          {Part::kColours, ColoursName(name), {}, true, colour_stream_.Size() / 8, [this](const auto& take) {
             colour_stream_.ReadOut([&](const uint8_t* some, size_t size) { take({some, size}); });
           }});
    }
    // Read before the map is pushed, while the last block is still the colours.
    summary.colour_bytes = data.blocks.back().size;
  }
  if (!options_.unique) return;
  const TileMap& map = gathering_.Map();
  // An empty map leaves the marks alone, though its block is still added with a size of 0.
  if (!map.entries.empty()) {
    data.marks.map_width = map.width;
    data.marks.map_height = map.height;
  }
  // The distinct count goes in because readers derive the width of an entry from the number of
  // tiles (MapEntryBytes). The bytes are shared with the block, which is used after this function
  // returns.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(MapBytes(map, gathering_.Distinct().Count()));
  data.blocks.push_back({Part::kMap,
                         MapName(name),
                         {{MapWidthName(name), map.width}, {MapHeightName(name), map.height}},
                         true,
                         static_cast<int64_t>(bytes->size()),
                         HeldBytes(bytes)});
}

namespace {

// The lines before a tile source's tiles, written once: the header as the
// tool that lays out the input's form writes it (decompress's count for a
// packed source, TALVEN's otherwise), the marks, and the label.
class SourceHead {
 public:
  SourceHead(const Options& options, std::string_view input_name, InputForm form)
      : options_(options), name_(input_name), packed_(form == InputForm::kPacked) {}

  // What its marks say: the colours and the map after the tiles.
  TextMarks marks;

  void Write(TileSourceWriter& writer, int64_t tiles) {
    // Callers may call this for every batch; only the first call has an effect. The marks must
    // therefore be filled in before it, as later changes would not reach the text.
    if (written_) return;
    written_ = true;
    const Syntax syntax = options_.syntax;
    writer.Bytes(packed_ ? CommentLine(syntax, name_) + std::string(kLineEnd) +
                               CommentLine(syntax, NumberText(tiles) + " tiles") + std::string(kLineEnd)
                         : ConvertedHeader(syntax, name_));
    writer.Bytes(MarkLines(syntax, this->marks));
    // The count is known only at the end as the tiles stream through, so
    // its constant follows the data.
    if (Labelled(options_)) writer.Bytes(DataStart(syntax, ArrayName(options_), std::nullopt));
  }

 private:
  const Options& options_;
  std::string name_;
  bool packed_;
  bool written_ = false;
};

// A labelled block of bytes as hexadecimal lines, its constants before it.
void WriteByteBlock(TileSourceWriter& writer, Syntax syntax, const PackedBlock& block) {
  // Constants, label, bytes and end come in this order for colours and map alike; a block of size
  // 0 gets the filler between label and end.
  for (const NamedValue& constant : block.constants)
    writer.Bytes(ConstantLine(syntax, constant.name, constant.value));
  writer.Bytes(DataStart(syntax, block.label, std::nullopt));
  block.bytes([&](std::span<const uint8_t> bytes) { writer.Rows(bytes); });
  if (block.size == 0) writer.Bytes(EmptyDataFiller(syntax));
  writer.Bytes(DataEnd(syntax));
}

}  // namespace

namespace {

// What a tile source with colours or a map writes after its tiles.
struct SourceBlocks {
  // Without --colour the record size of 1 is only a placeholder, as AddColours then stores
  // nothing.
  SourceBlocks(const Options& options, std::string_view name)
      : colour_bytes(options.colour ? ColourBytesOf(*options.colour) : 1),
        colours(colour_bytes),
        gathering(name) {}
  void AddColours(const Options& options, std::span<const ColourTile> tiles) {
    if (!options.colour) return;
    for (const ColourTile& tile : tiles) colours.Add(std::span(tile.colours).first(colour_bytes));
  }
  // Has to stay declared before `colours`: members are initialised in order of declaration, and
  // `colours` takes its record size from this one.
  size_t colour_bytes;
  TileBlocks colours;
  TileGathering gathering;
};

// The tiles of `cursor`'s input into `writer`, as they come, or with
// --unique the distinct ones once all are in; their colours and map into
// `blocks`.
void WriteSourceTiles(const Options& options, InputCursor& cursor, InputForm form, RunSummary& summary,
                      TileSourceWriter& writer, SourceHead& head, SourceBlocks& blocks) {
  if (options.colour) head.marks.colours = std::string(MachineName(*options.colour));
  // With neither option nothing needs holding back, so the rows go straight through and `blocks`
  // stays empty.
  if (!options.colour && !options.unique) {
    ReadTiles(cursor, form, options, summary, [&](std::span<const uint8_t> rows) {
      head.Write(writer, summary.stats.tiles);
      writer.Tiles(rows);
    });
    return;
  }
  ReadColourTiles(cursor, form, options, summary, [&](std::span<const ColourTile> tiles) {
    if (options.unique) {
      blocks.gathering.Add(tiles, summary);
      return;
    }
    head.Write(writer, summary.stats.tiles);
    writer.Tiles(PatternsOf(tiles));
    blocks.AddColours(options, tiles);
  });
  if (!options.unique) return;
  // Finish settles the map's size, which the marks state ahead of the tiles. That is why the head,
  // and every pattern with it, waits until the input is read to its end.
  blocks.gathering.Finish(summary);
  const std::vector<ColourTile>& distinct = blocks.gathering.Distinct().Tiles();
  summary.stats.tiles = static_cast<int64_t>(distinct.size());
  const TileMap& map = blocks.gathering.Map();
  // A width of 0 tells a reader of the marks that there is no map (see CheckMap).
  head.marks.map_width = map.entries.empty() ? 0 : map.width;
  head.marks.map_height = map.entries.empty() ? 0 : map.height;
  head.Write(writer, summary.stats.tiles);
  writer.Tiles(PatternsOf(distinct));
  blocks.AddColours(options, distinct);
}

// The colours and the map, in lines of hexadecimal bytes.
void WriteSourceBlocks(const Options& options, const WriteBytes& write, const SourceBlocks& blocks) {
  // The blocks need a writer of their own, since their lines are laid out as bytes and not as
  // tiles.
  TileSourceWriter writer(options.syntax, RowLayout::kByte, write);
  const std::string name = ArrayName(options);
  if (options.colour) {
    WriteByteBlock(writer, options.syntax,
                   {Part::kColours,
                    ColoursName(name),
                    {},
                    true,
                    static_cast<int64_t>(blocks.colours.Count()),
                    RecordsOf(blocks.colours)});
  }
  if (options.unique) {
    const TileMap& map = blocks.gathering.Map();
    const std::vector<uint8_t> entries = MapBytes(map, blocks.gathering.Distinct().Count());
    // The lambda may refer to the local `entries` because WriteByteBlock calls it before
    // returning.
    WriteByteBlock(writer, options.syntax,
                   {Part::kMap,
                    MapName(name),
                    {{MapWidthName(name), map.width}, {MapHeightName(name), map.height}},
                    true,
                    static_cast<int64_t>(entries.size()),
                    [&entries](const auto& take) { take(entries); }});
  }
  writer.Finish();
}

}  // namespace

void WriteTileSource(const Options& options, const InputBytes& input, InputCursor& cursor, InputForm form,
                     const WriteBytes& write, RunSummary& summary) {
  TileSourceWriter writer(options.syntax, RowLayout::kTile, write);
  SourceHead head(options, input.name, form);
  SourceBlocks blocks(options, input.name);
  WriteSourceTiles(options, cursor, form, summary, writer, head, blocks);
  // Does nothing if a batch has already written the head; for an input without tiles this is the
  // call that writes it.
  head.Write(writer, summary.stats.tiles);
  if (summary.stats.tiles == 0) writer.Bytes(EmptyDataFiller(options.syntax));
  if (Labelled(options)) {
    writer.Bytes(DataEnd(options.syntax));
    writer.Bytes(TileCountLine(options.syntax, ArrayName(options), summary.stats.tiles));
  }
  // Finished before WriteSourceBlocks starts a second writer on the same `write`, so that the
  // blocks follow the tiles.
  writer.Finish();
  if (options.colour || options.unique) WriteSourceBlocks(options, write, blocks);
}

void WriteColourBinary(const Options& options, InputCursor& cursor, InputForm form, const WriteBytes& write,
                       RunSummary& summary) {
  // options.colour must be set here; it is read without a test.
  const size_t colour_bytes = ColourBytesOf(*options.colour);
  TileBlocks colours(colour_bytes);
  // Patterns are written as they arrive while the colours are kept, because every pattern precedes
  // the first colour: three MSX tiles give 24 pattern bytes and then 24 colour bytes.
  ReadColourTiles(cursor, form, options, summary, [&](std::span<const ColourTile> tiles) {
    const std::vector<uint8_t> rows = PatternsOf(tiles);
    write(AsText(rows));
    for (const ColourTile& tile : tiles) colours.Add(std::span(tile.colours).first(colour_bytes));
  });
  RecordsOf(colours)([&](std::span<const uint8_t> bytes) { write(AsText(bytes)); });
}

}  // namespace quillo
