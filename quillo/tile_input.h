// Reading tiles from an input of any form: its first bytes looked at once
// to tell the form, then the whole read front to back, the tiles handed on
// in order as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/bit_stream.h"
#include "common/byte_io.h"
#include "quillo/quillo_run.h"
#include "tiles/tile_set.h"

namespace quillo {

// Reads an input in order from its start, its first bytes taken ahead to
// tell its form (an input without a length can be read only once).
class InputCursor {
 public:
  explicit InputCursor(const InputBytes& input);

  const InputBytes& Input() const { return input_; }
  // Up to kDetectBytes of the input's start.
  std::string_view Start() const { return AsText(start_); }
  // Start() holds the whole input.
  bool StartIsWhole() const { return start_is_whole_; }
  // The next bytes, at most `size`; 0 at the end.
  size_t Read(uint8_t* buffer, size_t size);
  // The input, read from its start by whoever takes it next: Read() and
  // this are not to be mixed.
  ReadBytes Sequential();

 private:
  const InputBytes& input_;
  std::vector<uint8_t> start_;
  bool start_is_whole_ = false;
  size_t start_used_ = 0;  // of start_, by Read() (an input without a length)
  uint64_t offset_ = 0;    // the next byte's place (with a length)
};

// Reads every tile of `cursor`'s input as `form` says, handing the rows on
// in order; counts them in `summary`.
void ReadTiles(InputCursor& cursor, InputForm form, const Options& options, RunSummary& summary,
               const OnTiles& on_tiles);

// Reads every tile of `cursor`'s input in options.colour's colours (its
// colour data beside each pattern), or without --colour as ReadTiles
// does, each tile's colour data 0.
void ReadColourTiles(InputCursor& cursor, InputForm form, const Options& options, RunSummary& summary,
                     const OnColourTiles& on_tiles);

// The tiles of `cursor`'s input encoded into `stream`, counted with their
// classes: for tile source the scan's own encoding, as compress runs it.
void PackTiles(InputCursor& cursor, InputForm form, const Options& options, RunSummary& summary,
               BitStream& stream);

}  // namespace quillo
