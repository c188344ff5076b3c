// The compressor's run: banner, the two file names, the scan, then the
// compressed source and the report.
//
// The compressed source, every line ending in CR LF:
//   ;compressed with Quillo Compress
//   ; <tiles> tiles, <bytes> bytes.  <saved> bytes saved.   (ratio <r>%)
//    .db %<8 digits>            one line per byte of the bit stream
// The numbers are written as NumberText (a space or "-" before the digits);
// the ratio is the stream's size in percent of 64 bits per tile, rounded to
// the nearest integer, halves to even. With no complete tile the ratio part
// reads "(no tiles)".
#pragma once

#include <string>

#include "common/command_line.h"
#include "common/console.h"
#include "common/usage.h"
#include "compressor/bit_stream.h"
#include "compressor/tile_encoder.h"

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

// B x 100 / (tiles x 64), rounded to the nearest integer, halves to even.
int64_t CompressionRatio(int64_t bit_count, int64_t tiles);

void RunCompressor(Console& console, const CommandLine& command_line);

}  // namespace quillo
