// quillo's command line: a verb, then options and one input in any order,
// as getopt_long takes them (short options bundled, "-oFILE" and "-o FILE",
// "--name=VALUE" and "--name VALUE", a long name cut to any prefix that is
// unambiguous, "--" ending the options, "-" naming standard input or
// output).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"
#include "tiles/tile_colour.h"
#include "tiles/tile_shape.h"
#include "tiles/tile_text.h"

namespace quillo {

enum class Verb { kPack, kSource, kBin, kPng, kShow };

// What the input holds, when the command line says it (--from).
enum class InputForm { kPacked, kBin, kSource, kPng, kPackedBin };

struct Options {
  Verb verb = Verb::kPack;
  std::string input;                       // a file name, or "-"
  std::string output = "-";                // -o
  bool force = false;                      // -f: an existing output may be replaced
  bool quiet = false;                      // -q
  std::optional<InputForm> from;           // --from
  Syntax syntax = Syntax::kGnu;            // --syntax
  bool packed_bytes = false;               // --syntax bin: pack writes the packed bytes alone
  std::optional<std::string> index_out;    // --index-out: the index's file of --syntax bin
  std::optional<std::string> colours_out;  // --colours-out: the colours' file of --syntax bin
  std::optional<std::string> map_out;      // --map-out: the map's file of --syntax bin
  std::optional<std::string> header;       // --header: pack's header of declarations (C)
  std::optional<std::string> label;        // --label
  std::optional<int> index;                // --index[=K]: K tiles an entry
  bool invert = false;                     // --invert: light pixels are ink
  int threshold = 50;                      // --threshold: the luminance cut-off, in percent
  int block_width = kTileShape.width;      // --block WxH, whole tiles
  int block_height = kTileShape.height;
  int spacing = 0;                      // --spacing: pixels between a picture's tiles
  int margin = 0;                       // --margin: pixels around them
  std::optional<int> columns;           // --columns
  int scale = 1;                        // --scale
  bool numbers = false;                 // --numbers
  bool ascii = false;                   // --ascii
  std::optional<ColourMachine> colour;  // --colour: tiles with a machine's colour data
  bool unique = false;                  // --unique: each distinct tile once, and the map
  // show --colour: the colour codes the terminal takes, as the command
  // finds them (none for a file or a pipe).
  TerminalColours terminal_colours = TerminalColours::kNone;
};

// The tiles an index entry covers when --index gives no number.
inline constexpr int kDefaultIndexStep = 8;

// What the command line asks for: a run, or one of the answers that need
// no run.
struct ParsedCommandLine {
  enum Kind { kRun, kHelp, kVersion, kUsageError } kind = kRun;
  Options options;
  std::string error;  // for kUsageError: what is wrong, in one line
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string_view VerbName(Verb verb);

}  // namespace quillo
