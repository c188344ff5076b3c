// What the page calls: quillo's verbs on a file held in memory, given the
// command line a user would type, and the results handed over as plain
// memory for the script to copy out.
//
// A run's outputs go to the script in pieces as they are written
// (Module.quilloOutput), each by its place in OutputNames, so that a large
// packed source never sits whole in the core's memory; the pieces of a run
// that fails are the script's to drop. Everything else a failed run leaves
// as the last good run left it.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/bit_stream.h"
#include "codec/tile_encoder.h"
#include "common/byte_io.h"
#include "common/error_report.h"
#include "pictures/colour_pictures.h"
#include "pictures/tile_grid.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "quillo/colour_output.h"
#include "quillo/options.h"
#include "quillo/quillo_run.h"

// Hands `size` bytes at `bytes` of the output at `place` in OutputNames to
// the script, which copies them.
EM_JS(void, quillo_web_hand_output, (size_t place, const char* bytes, size_t size),
      { Module.quilloOutput(place, HEAPU8.subarray(bytes, bytes + size)); });

namespace quillo {
namespace {

constexpr std::string_view kTool = "quillo";

// Output goes to the script a piece this large at a time.
constexpr size_t kOutputPiece = size_t{1} << 20;

// How a picture's tiles lie in it, for the page to draw the picture: the
// size in pixels of the picture they make side by side, its gaps and
// border left out (0 for any other input), and the block the tiles were
// taken by.
struct Layout {
  uint32_t width = 0, height = 0;
  uint32_t block_width = 8, block_height = 8;
};

static_assert(sizeof(Rgba) == 4, "the page takes a palette as 16 words of R, G, B, A");

// Tiles in colour as the page draws them: each tile's ink and paper, a
// pair of colour numbers a row, as its machine draws its pattern's set and
// clear pixels.
using TileInks = std::vector<uint8_t>;
constexpr size_t kInkBytes = 2 * kTileBytes;

// The distinct tiles of a picture in colour and its map of them
// (TileGathering), for the page to draw the picture again by the map.
struct ColourMap {
  uint32_t width = 0, height = 0;  // in cells
  uint32_t distinct = 0;           // the distinct tiles
  std::vector<uint16_t> entries;   // each cell's distinct tile, in reading order
  std::vector<uint8_t> patterns;   // each distinct tile's 8 rows
  TileInks inks;                   // and its ink and paper
};

// What the last good run left.
struct Result {
  std::string report;                     // what the command writes on standard error
  std::vector<std::string> output_names;  // OutputNames: the outputs' places
  std::vector<uint8_t> classes;           // bin: each tile's class
  std::vector<uint8_t> bits;              // bin: the bits each tile's code takes
  Layout layout;                          // bin
  std::optional<ColourMachine> machine;   // bin --colour: the tiles' machine
  TileInks inks;                          // bin --colour: each tile's
  ColourMap map;                          // bin --colour
  TileStats stats;                        // pack: the tiles of each class
};

// Where a refusal's fault lies in the picture, in pixels: the cell (or
// row) its machine cannot show; all 0 for a refusal of anything else.
struct FaultPlace {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct State {
  std::vector<uint8_t> input;
  Result result;
  std::string error;
  FaultPlace fault;
} state;

InputBytes MemoryInput(const std::string& name) {
  InputBytes input;
  input.name = name;
  input.length = state.input.size();
  input.read_at = [](uint8_t* buffer, size_t size, uint64_t offset) {
    const size_t at = static_cast<size_t>(std::min<uint64_t>(offset, state.input.size()));
    const size_t n = std::min(size, state.input.size() - at);
    std::copy_n(state.input.begin() + static_cast<ptrdiff_t>(at), n, buffer);
    return n;
  };
  return input;
}

// Each tile's class and the length of its code, as the compressor writes it.
void Costs(std::string_view rows, Result& result) {
  result.classes.reserve(rows.size() / kTileBytes);
  result.bits.reserve(rows.size() / kTileBytes);
  // One tile's code at a time: no code is near two words long.
  BitStream stream({}, 2);
  TileStats stats;
  for (size_t at = 0; at + kTileBytes <= rows.size(); at += kTileBytes) {
    Tile tile;
    std::copy_n(rows.begin() + static_cast<ptrdiff_t>(at), kTileBytes, tile.begin());
    stream.Clear();
    CompressTile(tile, stream, stats);
    result.classes.push_back(static_cast<uint8_t>(ClassifyTile(tile)));
    result.bits.push_back(static_cast<uint8_t>(stream.Size()));
  }
}

// The ink and paper of each row of `tile`, as its machine draws them.
void AddInks(ColourMachine machine, ColourTile tile, TileInks& inks) {
  for (size_t row = 0; row < kTileBytes; ++row) {
    tile.pattern[row] = 0xff;
    inks.push_back(ColourRowOf(machine, tile, row)[0]);
    tile.pattern[row] = 0;
    inks.push_back(ColourRowOf(machine, tile, row)[0]);
  }
}

// bin's bytes as tiles: every tile's 8 rows, then with --colour every
// tile's colour data (else none, as pack --unique takes tiles without).
std::vector<ColourTile> ColourTilesOf(std::optional<ColourMachine> machine, std::string_view bytes) {
  const size_t colour_bytes = machine ? ColourBytesOf(*machine) : 0;
  const size_t count = bytes.size() / (kTileBytes + colour_bytes);
  std::vector<ColourTile> tiles(count);
  for (size_t n = 0; n < count; ++n) {
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(n * kTileBytes), kTileBytes, tiles[n].pattern.begin());
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(count * kTileBytes + n * colour_bytes), colour_bytes,
                tiles[n].colours.begin());
  }
  return tiles;
}

// The map of the distinct tiles, as pack --unique makes it of the same
// tiles, and in colour each tile's ink and paper.
void Gather(const Options& options, std::string_view bytes, RunSummary summary, Result& result) {
  const std::vector<ColourTile> tiles = ColourTilesOf(options.colour, bytes);
  result.machine = options.colour;
  if (options.colour) {
    result.inks.reserve(tiles.size() * kInkBytes);
    for (const ColourTile& tile : tiles) AddInks(*options.colour, tile, result.inks);
  }
  TileGathering gathering(options.input);
  try {
    gathering.Add(tiles, summary);
    gathering.Finish(summary);
  } catch (const RunFailure&) {
    // More distinct tiles than a map names: no map, which pack --unique
    // refuses in its own words.
    return;
  }
  ColourMap& map = result.map;
  map.width = gathering.Map().width;
  map.height = gathering.Map().height;
  map.entries = gathering.Map().entries;
  map.distinct = gathering.Distinct().Count();
  for (const ColourTile& tile : gathering.Distinct().Tiles()) {
    map.patterns.insert(map.patterns.end(), tile.pattern.begin(), tile.pattern.end());
    if (options.colour) AddInks(*options.colour, tile, map.inks);
  }
}

uint32_t BigEndian32At(size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | state.input[at + i];
  return value;
}

// The grid of a picture's tiles: its size stands at a fixed place in its
// header (after the signature and IHDR's length and type), and the gaps
// are the options'.
std::optional<TileGrid> PictureGrid(const Options& options) {
  constexpr size_t kWidthAt = 16, kHeightAt = 20;
  if (state.input.size() < kHeightAt + 4) return std::nullopt;
  const TileGaps gaps{static_cast<uint32_t>(options.spacing), static_cast<uint32_t>(options.margin)};
  return FitTileGrid(BigEndian32At(kWidthAt), BigEndian32At(kHeightAt), kTileShape, gaps);
}

// A good run has read the picture, and so found whole tiles in its grid.
Layout LayoutOf(const Options& options) {
  Layout layout{.block_width = static_cast<uint32_t>(options.block_width),
                .block_height = static_cast<uint32_t>(options.block_height)};
  const std::string_view start =
      AsText(std::span<const uint8_t>(state.input).first(std::min(state.input.size(), kDetectBytes)));
  if (options.from.value_or(DetectForm(options.input, start)) != InputForm::kPng) return layout;
  const std::optional<TileGrid> grid = PictureGrid(options);
  if (!grid) return layout;
  layout.width = grid->TilesWidth();
  layout.height = grid->TilesHeight();
  return layout;
}

// Each output goes to the script in pieces of kOutputPiece, by its place.
class HandedOutput {
 public:
  explicit HandedOutput(size_t place) : place_(place) { piece_.reserve(kOutputPiece); }
  void Write(std::string_view bytes) {
    piece_ += bytes;
    if (piece_.size() >= kOutputPiece) Flush();
  }
  void Flush() {
    if (!piece_.empty()) quillo_web_hand_output(place_, piece_.data(), piece_.size());
    piece_.clear();
  }

 private:
  size_t place_;
  std::string piece_;
};

void RunInMemory(const Options& options) {
  Result result;
  RunSummary summary;
  std::string tiles;  // bin: the rows, for their costs
  std::vector<HandedOutput> handed;
  std::vector<WriteBytes> outputs;
  const size_t count = OutputNames(options).size();
  handed.reserve(count);
  for (size_t place = 0; place < count; ++place) {
    HandedOutput& output = handed.emplace_back(place);
    outputs.emplace_back([&, place](std::string_view bytes) {
      if (place == 0 && options.verb == Verb::kBin) tiles += bytes;
      output.Write(bytes);
    });
  }
  RunVerb(options, MemoryInput(options.input), outputs, summary);
  for (HandedOutput& output : handed) output.Flush();
  result.report = ReportLines(options, summary);
  result.output_names = OutputNames(options);
  result.stats = summary.stats;
  if (options.verb == Verb::kBin) {
    // With --colour, the colours follow the patterns.
    const size_t patterns = static_cast<size_t>(summary.stats.tiles) * kTileBytes;
    Costs(std::string_view(tiles).substr(0, patterns), result);
    Gather(options, tiles, summary, result);
    result.layout = LayoutOf(options);
  }
  state.result = std::move(result);
  state.error.clear();
}

// The cell (or on the MSX the row) at fault, whose top-left pixel the
// reader names in the picture's own pixels, gaps and border counted.
FaultPlace FaultPlaceOf(const Options& options, const PlacedColourFault& fault) {
  const bool row = options.colour == ColourMachine::kMsx;
  return {fault.x, fault.y, kTileShape.width, row ? 1U : kTileShape.height};
}

// The command's exit status: 0 done, 1 failed, 2 a usage error.
int Run(const std::vector<std::string>& args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (parsed.kind != ParsedCommandLine::kRun) {
    state.error = std::string(kTool) + ": " +
                  (parsed.kind == ParsedCommandLine::kUsageError ? parsed.error : "no run asked for");
    return kExitUsage;
  }
  state.fault = {};
  try {
    ReportingOutOfMemory([&] { RunInMemory(parsed.options); });
    return kExitSuccess;
  } catch (const ColourRefusal& refusal) {
    state.error = ErrorLine(kTool, refusal);
    state.fault = FaultPlaceOf(parsed.options, refusal.first);
    return kExitFailure;
  } catch (const RunFailure& failure) {
    state.error = ErrorLine(kTool, failure);
    return kExitFailure;
  }
}

}  // namespace
}  // namespace quillo

using quillo::state;

extern "C" {

// Room for an input of `size` bytes, which the script fills before a run;
// null when memory cannot grow to it (quillo_web_error then says so).
// Making it may grow the memory, and with it replace the script's view of
// the memory: the script takes that view after this call.
EMSCRIPTEN_KEEPALIVE uint8_t* quillo_web_input(size_t size) {
  try {
    // The last input goes first, so that two never take room together.
    state.input = {};
    state.input.assign(size, 0);
  } catch (const std::bad_alloc&) {
    state.error = quillo::ErrorLine(quillo::kTool, {quillo::Failure::kOutOfMemory, quillo::kOpMemory, 0});
    return nullptr;
  }
  return state.input.data();
}

// Runs quillo on the input with `args` (`size` bytes: the arguments after
// the program's name, each ending in a 0 byte), the input's name among
// them. Returns the command's exit status; on 0 the results below are this
// run's, else quillo_web_error says what the command would.
EMSCRIPTEN_KEEPALIVE int quillo_web_run(const char* args, size_t size) {
  std::vector<std::string> list;
  for (std::string_view rest(args, size); !rest.empty();) {
    const size_t end = rest.find('\0');
    list.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return quillo::Run(list);
}

EMSCRIPTEN_KEEPALIVE const char* quillo_web_error() { return state.error.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* quillo_web_report() { return state.result.report.c_str(); }
// The name the command line gives the output at `place` ("-" for the main
// one unless -o names it), for the script to tell the outputs apart; null
// past the last.
EMSCRIPTEN_KEEPALIVE const char* quillo_web_output_name(size_t place) {
  const std::vector<std::string>& names = state.result.output_names;
  return place < names.size() ? names[place].c_str() : nullptr;
}
// After bin, a byte a tile: its TileClass (0 raw, 1 0-sim, 2 1-sim, 3 2-sim,
// 4 4-sim), and the bits its code takes.
EMSCRIPTEN_KEEPALIVE const uint8_t* quillo_web_classes() { return state.result.classes.data(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* quillo_web_tile_bits() { return state.result.bits.data(); }
// After bin, four 32-bit words: the picture's width and height in pixels
// (0 when the input was no picture), and the block's width and height.
EMSCRIPTEN_KEEPALIVE const quillo::Layout* quillo_web_layout() { return &state.result.layout; }
// After a refusal, four 32-bit words: the place of the fault in the
// picture in pixels (x, y, width, height), width 0 for a refusal that has
// none.
EMSCRIPTEN_KEEPALIVE const quillo::FaultPlace* quillo_web_fault() { return &state.fault; }
// After bin --colour: the machine's 16 colours (R, G, B, A each) and each
// tile's ink and paper (2 colour numbers a row, 16 a tile); else null.
EMSCRIPTEN_KEEPALIVE const quillo::Rgba* quillo_web_palette() {
  return state.result.machine ? quillo::PaletteOf(*state.result.machine).data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* quillo_web_inks() { return state.result.inks.data(); }
// After bin: the map of the distinct tiles, as pack --unique makes it:
// its width and height in cells, its entries (16 bits each, in reading
// order), and the distinct tiles' patterns (8 bytes each) and with
// --colour their inks (16 each).
EMSCRIPTEN_KEEPALIVE uint32_t quillo_web_map_width() { return state.result.map.width; }
EMSCRIPTEN_KEEPALIVE uint32_t quillo_web_map_height() { return state.result.map.height; }
EMSCRIPTEN_KEEPALIVE double quillo_web_distinct_count() {
  return static_cast<double>(state.result.map.distinct);
}
EMSCRIPTEN_KEEPALIVE const uint16_t* quillo_web_map_entries() { return state.result.map.entries.data(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* quillo_web_map_patterns() { return state.result.map.patterns.data(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* quillo_web_map_inks() { return state.result.map.inks.data(); }
// Counts fit a double exactly.
EMSCRIPTEN_KEEPALIVE double quillo_web_tile_count() { return static_cast<double>(state.result.stats.tiles); }
// After pack: the tiles of a class.
EMSCRIPTEN_KEEPALIVE double quillo_web_class_count(int tile_class) {
  return static_cast<double>(state.result.stats.classes.at(static_cast<size_t>(tile_class)));
}

}  // extern "C"
