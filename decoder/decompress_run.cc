#include "decoder/decompress_run.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "tiles/tile_text.h"

namespace quillo {

void WriteTileSource(CompressedSource& source, TileSourceWriter& writer) {
  writer.Bytes(DecompressedHeader(Syntax::kGnu, source.Tiles()));
  source.DecodeTiles([&](std::span<const uint8_t> rows) { writer.Tiles(rows); });
}

namespace {

void Decompress(InputFile& input, std::string_view output_name) {
  // The output goes to a new file moved into place at the end, so the input
  // may be that same file; its lock would only keep this run's output off it.
  input.ReleaseLock();
  CompressedSource source([&](uint8_t* buffer, size_t size) { return input.Read(buffer, size); });
  source.ReadHeader();

  OutputFile output = OutputFile::Create(output_name);
  // Decoding keeps this thread busy.
  TileSourceWriter writer(
      Syntax::kGnu, RowLayout::kTile, [&](std::string_view lines) { output.Write(lines); },
      WritingThreadsBeside(1));
  WriteTileSource(source, writer);
  writer.Finish();
  input.Close();
  output.Commit();
}

}  // namespace

void RunDecompress(const CommandLine& command_line) {
  const SplitNames names = SplitCommandLine(command_line.typed);
  InputFile input = InputFile::Open(names.first);
  try {
    Decompress(input, names.second);
  } catch (RunFailure& failure) {
    // A bad compressed source is its file's fault: name it in the report,
    // unless it was written while read, which is the true cause.
    if (failure.operation == kOpDecode) {
      failure.file = input.Name();
      input.Close();
    }
    throw;
  }
}

}  // namespace quillo
