// The work of a quillo verb, on bytes from anywhere and to anywhere: the
// command runs it on files (quillo_command.h), the web page on memory.
//
// Every verb reads tiles from any form and writes one form:
//   pack     packed source (tiles/tile_text.h), byte for byte what compress
//            writes for the same rows in the default syntax without a label
//   source   tile source laid out as TALVEN lays it out, line 1 ";" and the
//            input's name as given
//   bin      eight bytes a tile
//   png      a sheet of the tiles (pictures/)
//   show     the tiles drawn with characters, for a terminal
// The input's form is read from the input (DetectForm) unless the command
// line names it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_io.h"
#include "compressor/scanner.h"
#include "quillo/options.h"
#include "tiles/tile_format.h"
#include "tiles/tile_set.h"

namespace quillo {

// An input as the verbs read it: its bytes at their places when its length
// is known (a regular file, memory), else in order from its start.
struct InputBytes {
  std::string name;                // as the user gave it ("-" for standard input)
  std::optional<uint64_t> length;  // with `read_at`
  ReadBytesAt read_at;             // with `length`
  ReadBytes read;                  // without a length
};

// What a run found, for the lines on standard error and for the web page.
struct RunSummary {
  InputForm form = InputForm::kSource;  // the input's, as read
  TileStats stats;                      // the tiles read; for pack also their classes
  int64_t bit_count = 0;                // pack: the packed stream's bits, a whole number of bytes
  int64_t bytes_left_out = 0;           // binary input: the bytes after the last whole tile
  std::string picture_note;             // a picture: why no tile has ink, when none has
  // Where the tiles read lie: a picture's cells, each read (in the order
  // its blocks give them), or the cells of an input's map; none for a list
  // of tiles.
  std::optional<CellGrid> grid;
  bool from_map = false;  // the tiles came by an input's map, in reading order
  // pack, source --unique: the cells the map holds; pack: the colours' bytes
  uint64_t map_cells = 0;
  int64_t colour_bytes = 0;
};

// The form of an input whose first bytes are `start` (as many as it has,
// up to kDetectBytes): a PNG by its signature, packed source by its first
// line, binary tiles by a name that ends in ".bin" (any case), else tile
// source.
inline constexpr size_t kDetectBytes = 4096;
InputForm DetectForm(std::string_view name, std::string_view start);

// The files a run writes, by the names the command line gives them, the
// main one (-o's, "-" for standard output) first. The command makes each
// before it reads the input, so that a refusal leaves the input unread.
std::vector<std::string> OutputNames(const Options& options);

// Runs `options.verb` on `input`, each of its outputs through the
// WriteBytes at its place in OutputNames; `beside` names the main output's
// file, whose folder takes the scratch file for a large packed stream (else
// the temporary folders do). Failures end it through Fail()
// (platform/failure.h).
void RunVerb(const Options& options, const InputBytes& input, std::span<const WriteBytes> outputs,
             RunSummary& summary, const std::string& beside = "");

// The statistics for standard error: the totals, then the classes.
std::string StatisticsLines(const RunSummary& summary);

// What standard error takes after a good run, unless -q: a note on what
// the input held that made no tile ("quillo: NAME: 3 bytes after the last
// whole tile left out", "... 5 rows after ...", "... no tiles found" for
// a tile source), or on a picture whose tiles have no ink ("quillo: NAME:
// no ink in any tile: ..."), then for pack the statistics.
std::string ReportLines(const Options& options, const RunSummary& summary);

}  // namespace quillo
