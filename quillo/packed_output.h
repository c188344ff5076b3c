// What pack writes, as data: the packed stream and what goes with it as a
// list of blocks (the tiles' data, their index, their colours, the map of
// a picture's cells), and the run's outputs as a list of the forms those
// blocks take, each into a file of its own. Another block is one more
// entry in the first list, with the constants before its label, and one
// more in kPartFiles for the file --syntax bin writes it in; another
// output one more in the second list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "quillo/options.h"
#include "tiles/syntaxes.h"
#include "tiles/tile_text.h"

namespace quillo {

// Hands a block's bytes on, in order, in pieces, to `take`.
using BlockBytes = std::function<void(const std::function<void(std::span<const uint8_t>)>& take)>;

// What a block holds, by which its file is found (kPartFiles).
enum class Part : uint8_t { kData, kIndex, kColours, kMap };

struct PackedBlock {
  Part part;
  std::string label;                  // its name: NAME, NAME_INDEX, NAME_COLOURS, NAME_MAP
  std::vector<NamedValue> constants;  // set before the label: NAME_TILES, NAME_MAP_WIDTH, ...
  bool labelled;                      // written under its label
  int64_t size;                       // its bytes
  BlockBytes bytes;
};

struct PackedData {
  int64_t tiles = 0;
  int64_t bit_count = 0;  // the stream's, a whole number of bytes
  TextMarks marks;        // what stands beside the tiles: their colours, a map
  std::vector<PackedBlock> blocks;
};

// A form the packed data takes in one output.
using PackedForm = std::function<void(const PackedData& data, const WriteBytes& write)>;

// The packed source (tiles/tile_text.h): its two header lines and the
// marks, then each block, under its constants and label where it is
// labelled, its bytes as data lines and what stands in for no bytes, each
// labelled block's size as the syntax tells it.
// With `include` (a header's file name), the header is taken in after
// the marks, and the blocks' constants are left to it.
void WritePackedSource(const PackedData& data, Syntax syntax, const WriteBytes& write,
                       const std::string& include = "");

// The header of declarations (--header): each labelled block's constants
// and declaration, inside the guard made from the header's file name.
void WriteHeader(const PackedData& data, Syntax syntax, const std::string& file, const WriteBytes& write);

// The blocks --syntax bin writes into files of their own: the option that
// names the file, and whether the command line asks for the block. The
// tiles' data goes to -o's output.
struct PartFile {
  Part part;
  std::string_view option;    // "--index-out"
  std::string_view asked_by;  // "--index"
  std::optional<std::string> Options::*file;
  bool (*asked)(const Options& options);
};
inline constexpr PartFile kPartFiles[] = {
    {Part::kIndex, "--index-out", "--index", &Options::index_out,
     [](const Options& o) { return o.index.has_value(); }},
    {Part::kColours, "--colours-out", "--colour", &Options::colours_out,
     [](const Options& o) { return o.colour.has_value(); }},
    {Part::kMap, "--map-out", "--unique", &Options::map_out, [](const Options& o) { return o.unique; }},
};

// Each output of pack, each into a file of its own, -o's first: `file` is
// its name as the command line gives it (OutputNames, quillo_run.h).
struct PackedOutput {
  std::string file;
  PackedForm form;
};
std::vector<PackedOutput> PackedOutputs(const Options& options);

// Why pack cannot write the outputs the command line names, as a usage
// error: a block --syntax bin has no file for, a file named for a block
// not asked for, a header in a syntax that has none or under a name the
// data's file cannot include. None when it can.
std::optional<std::string> PackedOutputRefusal(const Options& options);

}  // namespace quillo
