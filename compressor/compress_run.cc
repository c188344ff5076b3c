#include "compressor/compress_run.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/files.h"
#include "common/ordered_worker.h"
#include "common/text.h"
#include "compressor/file_name_prompt.h"
#include "compressor/scanner.h"

namespace quillo {
namespace {

// " .db %dddddddd" and the line end, for every byte value.
using DataLine = std::array<char, 16>;

std::array<DataLine, 256> MakeDataLines() {
  std::array<DataLine, 256> lines{};
  for (int value = 0; value < 256; ++value) {
    DataLine& line = lines[value];
    std::string_view head = " .db %";
    std::copy(head.begin(), head.end(), line.begin());
    for (int bit = 0; bit < 8; ++bit) line[6 + bit] = (value >> (7 - bit)) & 1 ? '1' : '0';
    line[14] = '\r';
    line[15] = '\n';
  }
  return lines;
}

std::string FirstPiece(const TileStats& stats, int64_t bit_count) {
  return NumberText(stats.tiles) + " tiles," + NumberText(bit_count / 8) + " bytes.  ";
}

std::string SecondPiece(const TileStats& stats, int64_t bit_count) {
  return NumberText(stats.tiles * 8 - bit_count / 8) + " bytes saved.   ";
}

std::string ThirdPiece(const TileStats& stats, int64_t bit_count) {
  if (stats.tiles == 0) return "(no tiles)";
  return "(ratio" + NumberText(CompressionRatio(bit_count, stats.tiles)) + "%)";
}

void WriteConsoleReport(Console& console, const TileStats& stats, int64_t bit_count) {
  console.PutText(FirstPiece(stats, bit_count));
  console.PutText(SecondPiece(stats, bit_count));
  console.PutLine(ThirdPiece(stats, bit_count));
  console.PutLine("");
  console.PutLine("Compression Details:");
  console.PutText(NumberText(stats.classes[kRaw]) + " ");
  console.PutLine("uncompressable tiles.");
  struct Line {
    TileClass tile_class;
    std::string_view text;
  };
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
  static const std::array<DataLine, 256> kDataLines = MakeDataLines();
  // Lines are assembled a block at a time while the block before is written.
  constexpr size_t kLinesPerBlock = 1 << 16;
  // One block waits while one is written: memory stays at a few blocks.
  OrderedWorker<std::string> writer([&](std::string& lines) { output.WriteLines(lines); }, 1);
  std::string block;
  size_t lines = 0;
  auto fresh_block = [&] {
    block = writer.Spare();
    block.resize(kLinesPerBlock * sizeof(DataLine));
    lines = 0;
  };
  auto hand_over = [&] {
    block.resize(lines * sizeof(DataLine));
    writer.Push(std::move(block));
  };
  fresh_block();
  stream.ReadBytes([&](const uint8_t* bytes, size_t size) {
    while (size > 0) {
      const size_t n = std::min(size, kLinesPerBlock - lines);
      char* out = block.data() + lines * sizeof(DataLine);
      for (size_t i = 0; i < n; ++i) {
        std::memcpy(out + i * sizeof(DataLine), kDataLines[bytes[i]].data(), sizeof(DataLine));
      }
      lines += n;
      bytes += n;
      size -= n;
      if (lines == kLinesPerBlock) {
        hand_over();
        fresh_block();
      }
    }
  });
  if (lines > 0) hand_over();
  writer.Finish();
}

// Everything after the scan: the input is already closed.
void FinishRun(Console& console, std::string_view output_name, BitStream& stream, const TileStats& stats) {
  stream.PadToByte();
  const int64_t bit_count = stream.Size();
  OutputFile output = OutputFile::Create(output_name);
  output.PutLine(";compressed with Quillo Compress");
  output.PutText(";" + FirstPiece(stats, bit_count));
  output.PutText(SecondPiece(stats, bit_count));
  output.PutLine(ThirdPiece(stats, bit_count));
  WriteConsoleReport(console, stats, bit_count);
  console.Sync();
  WriteDataLines(output, stream);
  output.Commit();
}

}  // namespace

int64_t CompressionRatio(int64_t bit_count, int64_t tiles) {
  // Exact integers, so that halves are seen as halves.
  const int64_t numerator = bit_count * 100;
  const int64_t denominator = tiles * 64;
  int64_t quotient = numerator / denominator;
  const int64_t twice_remainder = 2 * (numerator % denominator);
  if (twice_remainder > denominator || (twice_remainder == denominator && quotient % 2 == 1)) ++quotient;
  return quotient;
}

std::string StatisticsLine(const TileStats& stats, int64_t bit_count) {
  return FirstPiece(stats, bit_count) + SecondPiece(stats, bit_count) + ThirdPiece(stats, bit_count);
}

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
  if (output_name == defaults.output) output_name = defaults.output_spelling;
  console.Sync();

  // A bit stream too large for memory waits in a scratch file.
  BitStream stream(output_name);
  TileStats stats;
  {
    InputFile input = InputFile::Open(input_name);
    ScanSource(input, stream, stats);
    input.Close();
  }
  FinishRun(console, output_name, stream, stats);
}

}  // namespace quillo
