/*
 * Takes one compression from the prompts to the finished output file. RunCompressor settles the
 * two names, scans the input into a bit stream and tile counts, and closes the input; FinishRun
 * then pads the stream and writes header, report and data lines from those results. The output
 * file is created only after the scan, so a scan that throws never reaches that step. Commit comes
 * last, once the data lines are written.
 */
#include "compressor/compress_run.h"

#include <array>

#include "common/text.h"
#include "compressor/file_name_prompt.h"
#include "compressor/scanner.h"
#include "compressor/scratch_spill.h"
#include "platform/files.h"
#include "tiles/tile_source_writer.h"
#include "tiles/tile_text.h"

namespace quillo {
namespace {

// The statistics line's three pieces, file and console alike.
struct StatisticsPieces {
  std::string totals;
  std::string saved;
  std::string ratio;
};

// Expects bit_count to be padded to whole bytes already, so that the division by 8 loses nothing:
// 13 bits arrive here as 16 and count as 2 bytes.
StatisticsPieces PiecesOf(const TileStats& stats, int64_t bit_count) {
  return {TotalsPiece(stats.tiles, bit_count / 8), SavedPiece(stats.tiles, bit_count / 8),
          RatioPiece(stats.tiles, bit_count)};
}

void WriteConsoleReport(Console& console, const TileStats& stats, int64_t bit_count) {
  const StatisticsPieces pieces = PiecesOf(stats, bit_count);
  console.PutText(pieces.totals);
  console.PutText(pieces.saved);
  console.PutLine(pieces.ratio);
  console.PutLine("");
  console.PutLine("Compression Details:");
  // NumberText puts a space before a count, so 12 tiles show as " 12 " ahead of the words.
  console.PutText(NumberText(stats.classes[kRaw]) + " ");
  console.PutLine("uncompressable tiles.");
  struct Line {
    TileClass tile_class;
    std::string_view text;
  };
  // The order here is the order on the screen. The line without a line end is chosen by its class,
  // not its place, so kSim4 has to stay last.
  static constexpr std::array<Line, 4> kLines = {{
      {kSim0, "0-sim tiles,"},
      {kSim1, "1-sim tiles,"},
      {kSim2, "2-sim tiles,"},
      {kSim4, "4-sim tiles."},
  }};
  for (const Line& line : kLines) {
    console.PutText(NumberText(stats.classes[line.tile_class]) + " ");
    console.AdvanceToPrintZone();
    if (line.tile_class == kSim4) {
      console.PutText(line.text);  // the report ends without a line end
    } else {
      console.PutLine(line.text);
    }
  }
}

void WriteDataLines(OutputFile& output, BitStream& stream) {
  TileSourceWriter writer(Syntax::kGnu, RowLayout::kData,
                          [&](std::string_view lines) { output.Write(lines); });
  stream.ReadOut([&](const uint8_t* bytes, size_t size) { writer.Rows({bytes, size}); });
  // Must come before the caller commits the output, so that no lines are still waiting in the
  // writer by then.
  writer.Finish();
}

// Everything after the scan: the input is already closed.
void FinishRun(Console& console, std::string_view output_name, BitStream& stream, const TileStats& stats) {
  // Padding comes before the size is taken, so that header, report and data lines all count the
  // same bytes.
  stream.PadToByte();
  const int64_t bit_count = stream.Size();
  OutputFile output = OutputFile::Create(output_name);
  output.Write(PackedHeader(Syntax::kGnu, stats.tiles, bit_count));
  WriteConsoleReport(console, stats, bit_count);
  console.Sync();
  WriteDataLines(output, stream);
  output.Commit();
}

}  // namespace

// Whether a name was given is judged on `text` alone, for the name and its spelling alike, so both
// fall back together. With a single name on the command line, output and output_spelling are both
// "Output.z80".
DefaultNames DefaultFileNames(const CommandLine& command_line) {
  SplitNames names = SplitCommandLine(command_line.text);
  SplitNames typed = SplitCommandLine(command_line.typed);
  DefaultNames defaults;
  defaults.input = names.first.empty() ? "Input.z80" : names.first;
  defaults.input_spelling = names.first.empty() ? defaults.input : typed.first;
  defaults.output = names.second.empty() ? "Output.z80" : names.second;
  defaults.output_spelling = names.second.empty() ? defaults.output : typed.second;
  return defaults;
}

void RunCompressor(Console& console, const CommandLine& command_line) {
  const DefaultNames defaults = DefaultFileNames(command_line);
  console.PutLine("");
  console.PutLine("");
  console.PutLine("'Quillo' Compression, by Tavik Brenn.");
  console.PutLine("Compressor Programmed by Pemrix");
  console.PutLine("");
  console.SetQuestion("the input file name");
  std::string input_name = PromptFileName(console, "Input File:", "Z80", defaults.input);
  for (int i = 0; i < 3; ++i) console.PutLine("");
  console.SetQuestion("the output file name");
  std::string output_name = PromptFileName(console, "Output File:", "Z80", defaults.output);
  for (int i = 0; i < 3; ++i) console.PutLine("");
  // A default taken with Enter is opened or created as the user typed it.
  if (input_name == defaults.input) input_name = defaults.input_spelling;
  // The names are compared as text, so typing the default in full counts as taking it. This stands
  // before SpillToScratch, which is given the final spelling.
  if (output_name == defaults.output) output_name = defaults.output_spelling;
  console.Sync();

  // A bit stream too large for memory waits in a scratch file.
  BitStream stream(SpillToScratch(output_name));
  TileStats stats;
  {
    // The inner scope ends the input's life before FinishRun creates the output, so the two are
    // not open at once even if both names mean one file.
    InputFile input = InputFile::Open(input_name);
    ScanSource(input, stream, stats);
    input.Close();
  }
  FinishRun(console, output_name, stream, stats);
}

}  // namespace quillo
