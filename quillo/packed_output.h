// What pack writes, as data: the packed stream and what goes with it as a
// list of blocks (the tiles' data, their index), and the run's outputs as a
// list of the forms those blocks take, each into one of the files the run
// writes. Another block (a map of a picture's cells, the tiles' colours)
// is one more entry in the first list; another output (a C header beside
// the data, the packed bytes alone) one more in the second.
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

// A constant set before a block's label: NAME_TILES, NAME_MAP_WIDTH.
struct NamedValue {
  std::string name;
  int64_t value;
};

struct PackedBlock {
  std::string label;                  // its name: NAME, NAME_INDEX, NAME_COLOURS, NAME_MAP
  std::vector<NamedValue> constants;  // set before the label, where it is labelled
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
using PackedForm = void (*)(const PackedData& data, Syntax syntax, const WriteBytes& write);

// The packed source (tiles/tile_text.h): its two header lines and the
// marks, then each block, under its constants and label where it is
// labelled, its bytes as data lines and what stands in for no bytes.
void WritePackedSource(const PackedData& data, Syntax syntax, const WriteBytes& write);

// Each output of pack: `file` is its place among the run's outputs
// (OutputNames, quillo_run.h).
struct PackedOutput {
  size_t file;
  PackedForm form;
};
std::vector<PackedOutput> PackedOutputs(const Options& options);

}  // namespace quillo
