#include "quillo/quillo_run.h"

#include <array>
#include <vector>

#include "codec/tile_index.h"
#include "common/error_report.h"
#include "compressor/scratch_spill.h"
#include "pictures/colour_show.h"
#include "platform/failure.h"
#include "quillo/colour_output.h"
#include "quillo/packed_output.h"
#include "quillo/picture_output.h"
#include "quillo/tile_input.h"
#include "tiles/tile_source_writer.h"
#include "tiles/tile_text.h"

namespace quillo {
namespace {

// Streams up to this long are held whole to be indexed (or to say how many
// of their tiles an index would reach).
constexpr int64_t kLongestHeldForIndexBits = int64_t{8} << 20;

// The packed stream's bytes, for an index: such a stream is short, and its
// bytes are read back from the stream once more as the data lines are.
std::vector<uint8_t> StreamBytes(BitStream& stream) {
  std::vector<uint8_t> bytes;
  stream.ReadOut([&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
  return bytes;
}

// Bytes held in memory, as a block hands them on.
BlockBytes HeldBytes(const std::vector<uint8_t>& bytes) {
  return [&bytes](const auto& take) { take(bytes); };
}

[[noreturn]] void FailIndexing(const IndexRefusal& refusal, std::string_view file) {
  if (refusal.kind == IndexRefusal::kCutShort) Fail(Failure::kTileDataTooShort, kOpDecode, 0, file);
  FailWithMessage(refusal.message, file);
}

void WritePacked(const Options& options, const InputBytes& input, InputCursor& cursor, InputForm form,
                 std::span<const WriteBytes> outputs, RunSummary& summary, const std::string& beside) {
  // A stream too large for memory waits in a scratch file, on the disk that
  // takes the output anyway.
  BitStream stream(SpillToScratch(beside, ScratchOrder::kBesideFirst));
  // Colours and a map beside the patterns, where asked for.
  std::optional<PackedBeside> extra;
  if (options.colour || options.unique) {
    extra.emplace(options, beside);
    extra->Read(cursor, form, summary, stream);
  } else {
    PackTiles(cursor, form, options, summary, stream);
  }
  stream.PadToByte();
  summary.bit_count = stream.Size();
  const int64_t tiles = summary.stats.tiles;
  // The index is made before anything is written, so that a stream too long
  // for one leaves no output.
  std::vector<uint8_t> index;
  std::vector<uint8_t> bytes;
  if (options.index) {
    // Far too long to index, and too long to hold for the count of what
    // would fit: said without it.
    if (summary.bit_count > kLongestHeldForIndexBits)
      FailWithMessage(TooLongToIndex(tiles, summary.bit_count), input.name);
    bytes = StreamBytes(stream);
    IndexRefusal refusal;
    index = BuildTileIndex(bytes, tiles, *options.index, &refusal);
    if (index.empty()) FailIndexing(refusal, input.name);
  }
  // The tiles' data, held when it was read back for the index, else read
  // back from the stream as it is written.
  const BlockBytes from_stream = [&stream](const auto& take) {
    stream.ReadOut([&](const uint8_t* some, size_t size) { take({some, size}); });
  };
  PackedData data{.tiles = tiles, .bit_count = summary.bit_count, .marks = {}, .blocks = {}};
  data.blocks.push_back({Part::kData,
                         ArrayName(options),
                         {{TileCountName(ArrayName(options)), tiles}},
                         Labelled(options),
                         summary.bit_count / 8,
                         options.index ? HeldBytes(bytes) : from_stream});
  if (options.index) {
    data.blocks.push_back({Part::kIndex,
                           IndexName(ArrayName(options)),
                           {},
                           true,
                           static_cast<int64_t>(index.size()),
                           HeldBytes(index)});
  }
  if (extra) extra->AddBlocks(data, summary);
  const std::vector<PackedOutput> forms = PackedOutputs(options);
  for (size_t file = 0; file < forms.size(); ++file) forms[file].form(data, outputs[file]);
}

void WriteBinary(const Options& options, InputCursor& cursor, InputForm form, const WriteBytes& write,
                 RunSummary& summary) {
  if (options.colour) {
    WriteColourBinary(options, cursor, form, write, summary);
    return;
  }
  ReadTiles(cursor, form, options, summary, [&](std::span<const uint8_t> rows) { write(AsText(rows)); });
}

// The tiles in colour, or the distinct ones (--unique), to `take` once all
// are read.
void ReadForPicture(const Options& options, InputCursor& cursor, InputForm form, RunSummary& summary,
                    const OnColourTiles& take) {
  if (!options.unique) {
    ReadColourTiles(cursor, form, options, summary, take);
    return;
  }
  TileGathering gathering(options.input);
  ReadColourTiles(cursor, form, options, summary,
                  [&](std::span<const ColourTile> tiles) { gathering.Add(tiles, summary); });
  gathering.Finish(summary);
  take(gathering.Distinct().Tiles());
  summary.stats.tiles = gathering.Distinct().Count();
}

void WritePicture(const Options& options, const InputBytes& input, InputCursor& cursor, InputForm form,
                  const WriteBytes& write, RunSummary& summary) {
  // A sheet's size comes first in its file: it waits for every tile, and
  // no more than it may hold.
  SheetTiles tiles(SheetLayoutOf(options), input.name, options.colour);
  if (options.colour || options.unique) {
    ReadForPicture(options, cursor, form, summary,
                   [&](std::span<const ColourTile> some) { tiles.AddColour(some); });
  } else {
    ReadTiles(cursor, form, options, summary, [&](std::span<const uint8_t> rows) { tiles.Add(rows); });
  }
  WriteSheetPicture(options, summary, tiles, input.name, write);
}

void WriteShow(const Options& options, InputCursor& cursor, InputForm form, const WriteBytes& write,
               RunSummary& summary) {
  if (options.colour && options.terminal_colours != TerminalColours::kNone && !options.ascii) {
    ColourTileShow show(ShowLayoutOf(options), *options.colour, options.terminal_colours, write);
    ReadForPicture(options, cursor, form, summary, [&](std::span<const ColourTile> some) { show.Add(some); });
    show.Finish();
    return;
  }
  TileShow show(ShowLayoutOf(options), write);
  if (options.colour || options.unique) {
    ReadForPicture(options, cursor, form, summary,
                   [&](std::span<const ColourTile> some) { show.Add(PatternsOf(some)); });
  } else {
    ReadTiles(cursor, form, options, summary, [&](std::span<const uint8_t> rows) { show.Add(rows); });
  }
  show.Finish();
}

}  // namespace

std::vector<std::string> OutputNames(const Options& options) {
  if (options.verb != Verb::kPack) return {options.output};
  std::vector<std::string> names;
  for (const PackedOutput& output : PackedOutputs(options)) names.push_back(output.file);
  return names;
}

void RunVerb(const Options& options, const InputBytes& input, std::span<const WriteBytes> outputs,
             RunSummary& summary, const std::string& beside) {
  const WriteBytes& write = outputs[0];
  InputCursor cursor(input);
  const InputForm form = options.from.value_or(DetectForm(input.name, cursor.Start()));
  summary.form = form;
  switch (options.verb) {
    case Verb::kPack: WritePacked(options, input, cursor, form, outputs, summary, beside); return;
    case Verb::kSource: WriteTileSource(options, input, cursor, form, write, summary); return;
    case Verb::kBin: WriteBinary(options, cursor, form, write, summary); return;
    case Verb::kPng: WritePicture(options, input, cursor, form, write, summary); return;
    case Verb::kShow: WriteShow(options, cursor, form, write, summary); return;
  }
}

std::string StatisticsLines(const RunSummary& summary) {
  const TileStats& stats = summary.stats;
  const int64_t bytes = summary.bit_count / 8;
  std::string totals = TotalsPiece(stats.tiles, bytes) + SavedPiece(stats.tiles, bytes) +
                       RatioPiece(stats.tiles, summary.bit_count);
  // The pieces start with NumberText's space; a line of its own does not.
  totals.erase(0, totals.find_first_not_of(' '));
  struct ClassName {
    TileClass tile_class;
    std::string_view name;
  };
  static constexpr std::array<ClassName, kTileClassCount> kClasses = {{
      {kRaw, "uncompressable"},
      {kSim0, "0-sim"},
      {kSim1, "1-sim"},
      {kSim2, "2-sim"},
      {kSim4, "4-sim"},
  }};
  std::string classes;
  for (const ClassName& each : kClasses) {
    if (!classes.empty()) classes += ", ";
    classes += std::to_string(stats.classes[each.tile_class]) + " " + std::string(each.name);
  }
  return totals + "\n" + classes + " tiles.\n";
}

namespace {

std::string Counted(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// What of the input made no tile, in a few words; empty when all did.
std::string LeftOut(const RunSummary& summary) {
  if (summary.bytes_left_out > 0) {
    return Counted(summary.bytes_left_out, "byte", "bytes") + " after the last whole tile left out";
  }
  if (summary.form != InputForm::kSource) return "";
  const int64_t rows = summary.stats.rows_left_out;
  if (summary.stats.tiles == 0) {
    return rows > 0 ? "no tiles found: " + Counted(rows, "row", "rows") + ", fewer than a tile"
                    : "no tiles found";
  }
  if (rows > 0) return Counted(rows, "row", "rows") + " after the last whole tile left out";
  return "";
}

}  // namespace

std::string ReportLines(const Options& options, const RunSummary& summary) {
  if (options.quiet) return "";
  std::string lines;
  for (const std::string& note : {LeftOut(summary), summary.picture_note}) {
    if (!note.empty()) lines += "quillo: " + Printable(options.input) + ": " + note + "\n";
  }
  if (options.verb == Verb::kPack) lines += StatisticsLines(summary);
  return lines;
}

}  // namespace quillo
