// The host decoder's run: a compressed source in, a tile source out.
//
// The compressed source is read as compressed_source.h says.
//
// The tile source, laid out as TALVEN writes one (every line ends in CR LF;
// tiles/tile_source_writer.h):
//   ;decompressed with Quillo Decompress
//   ; <tiles> tiles
//   ; Tile <n>                     n = 0, 1, ...
//                 .db %<8 digits>  eight lines, top row first (14 spaces)
//
// After a failure the output is removed, and an existing file of its name
// is left as it was.
#pragma once

#include <string_view>

#include "common/command_line.h"
#include "common/usage.h"
#include "decoder/compressed_source.h"
#include "tiles/tile_source_writer.h"

namespace quillo {

inline constexpr std::string_view kDecompressModule = "DECOMPRS";

// What --help and --version answer (decompress_help.cc).
extern const ToolInfo kDecompressInfo;

// The tile source of `source`, its header read: the two header lines, then
// its tiles in order.
void WriteTileSource(CompressedSource& source, TileSourceWriter& writer);

// decompress COMPRESSED.Z80 TILES.Z80: the names split as for the other
// tools, the files opened and created under the names as typed.
void RunDecompress(const CommandLine& command_line);

}  // namespace quillo
