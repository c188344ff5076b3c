// What the page calls: quillo's verbs on a file held in memory, given the
// command line a user would type, and the results handed over as plain
// memory for the script to copy out.
//
// A run that fails changes nothing of what the last good run left, so
// that the page keeps showing it beside the message.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "codec/tile_encoder.h"
#include "common/error_report.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "quillo/options.h"
#include "quillo/quillo_run.h"

namespace quillo {
namespace {

constexpr std::string_view kTool = "quillo";

// What the last good run left.
struct Result {
  std::string output;            // the verb's output, as the command writes it
  std::string report;            // what the command writes on standard error
  std::vector<uint8_t> classes;  // bin: each tile's class
  TileStats stats;               // pack: the tiles of each class
};

struct State {
  std::vector<uint8_t> input;
  Result result;
  std::string error;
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

std::vector<uint8_t> Classes(std::string_view rows) {
  std::vector<uint8_t> classes;
  classes.reserve(rows.size() / kTileBytes);
  for (size_t at = 0; at + kTileBytes <= rows.size(); at += kTileBytes) {
    Tile tile;
    std::copy_n(rows.begin() + static_cast<ptrdiff_t>(at), kTileBytes, tile.begin());
    classes.push_back(static_cast<uint8_t>(ClassifyTile(tile)));
  }
  return classes;
}

// The command's exit status: 0 done, 1 failed, 2 a usage error.
int Run(const std::vector<std::string>& args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (parsed.kind != ParsedCommandLine::kRun) {
    state.error = std::string(kTool) + ": " +
                  (parsed.kind == ParsedCommandLine::kUsageError ? parsed.error : "no run asked for");
    return kExitUsage;
  }
  const Options& options = parsed.options;
  try {
    ReportingOutOfMemory([&] {
      Result result;
      RunSummary summary;
      // Each output in memory; the page shows the first, -o's.
      std::vector<std::string> written(OutputNames(options).size());
      std::vector<WriteBytes> outputs;
      outputs.reserve(written.size());
      for (std::string& each : written)
        outputs.emplace_back([&each](std::string_view bytes) { each += bytes; });
      RunVerb(options, MemoryInput(options.input), outputs, summary);
      result.output = std::move(written[0]);
      result.report = ReportLines(options, summary);
      result.stats = summary.stats;
      if (options.verb == Verb::kBin) result.classes = Classes(result.output);
      state.result = std::move(result);
      state.error.clear();
    });
    return kExitSuccess;
  } catch (const RunFailure& failure) {
    state.error = ErrorLine(kTool, failure);
    return kExitFailure;
  }
}

}  // namespace
}  // namespace quillo

using quillo::state;

extern "C" {

// Room for an input of `size` bytes, which the script fills before a run.
EMSCRIPTEN_KEEPALIVE uint8_t* quillo_web_input(size_t size) {
  state.input.assign(size, 0);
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
EMSCRIPTEN_KEEPALIVE const char* quillo_web_output() { return state.result.output.data(); }
EMSCRIPTEN_KEEPALIVE size_t quillo_web_output_size() { return state.result.output.size(); }
EMSCRIPTEN_KEEPALIVE const char* quillo_web_report() { return state.result.report.c_str(); }
// After bin: a TileClass a tile (0 raw, 1 0-sim, 2 1-sim, 3 2-sim, 4 4-sim).
EMSCRIPTEN_KEEPALIVE const uint8_t* quillo_web_classes() { return state.result.classes.data(); }
// Counts fit a double exactly.
EMSCRIPTEN_KEEPALIVE double quillo_web_tile_count() { return static_cast<double>(state.result.stats.tiles); }
// After pack: the tiles of a class.
EMSCRIPTEN_KEEPALIVE double quillo_web_class_count(int tile_class) {
  return static_cast<double>(state.result.stats.classes.at(static_cast<size_t>(tile_class)));
}

}  // extern "C"
