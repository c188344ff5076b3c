// The compressor's run: banner, the two file names, the scan, then the
// compressed source and the report.
//
// The compressed source is a packed header and one data line per byte of
// the bit stream, as tiles/tile_text.h spells them.
#pragma once

#include <string>

#include "codec/bit_stream.h"
#include "codec/tile_encoder.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/usage.h"
#include "tiles/tile_text.h"

namespace quillo {

inline constexpr std::string_view kCompressModule = "COMPRESS";

// What --help and --version answer (compress_help.cc).
extern const ToolInfo kCompressInfo;

// The default names the command line gives: as shown and returned by the
// prompt, and as spelled for a file that has to be created.
struct DefaultNames {
  std::string input;
  std::string output;
  std::string input_spelling;
  std::string output_spelling;
};

DefaultNames DefaultFileNames(const CommandLine& command_line);

void RunCompressor(Console& console, const CommandLine& command_line);

}  // namespace quillo
