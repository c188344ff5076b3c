#include "converter/talven_run.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "tiles/tile_source_writer.h"

namespace quillo {
namespace {

// Input is taken in blocks of this size (whole tiles): memory stays the same
// whatever the file's size.
constexpr size_t kBlockSize = size_t{64} * 1024;

// Fills `block` unless the input ends first; returns the bytes it holds.
size_t ReadBlock(InputFile& input, std::vector<uint8_t>& block) {
  size_t filled = 0;
  while (filled < block.size()) {
    const size_t got = input.Read(block.data() + filled, block.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

}  // namespace

int64_t TileCount(int64_t length) {
  if (length < 4) return 0;
  constexpr auto kBytes = static_cast<int64_t>(kTileBytes);
  const int64_t whole = length / kBytes;
  const int64_t rest = length % kBytes;
  // (length - 8) / 8 = whole - 1 + rest / 8: rounding goes up past a half,
  // and at an exact half (rest 4) only when whole - 1 is odd.
  const bool partial = rest > 4 || (rest == 4 && whole % 2 == 0);
  return whole + (partial ? 1 : 0);
}

void RunTalven(const CommandLine& command_line) {
  // Line 1 shows the name as the tool works with it; files are opened and
  // created under the spelling typed.
  const SplitNames names = SplitCommandLine(command_line.text);
  const SplitNames typed = SplitCommandLine(command_line.typed);

  InputFile input = InputFile::Open(typed.first);
  std::vector<uint8_t> block(kBlockSize);
  size_t filled = ReadBlock(input, block);
  // The output replaces its target only by a move when it is complete, so
  // the input, still open, reads the file as it was even when both names
  // denote the same file.
  input.ReleaseLock();

  OutputFile output = OutputFile::Create(typed.second);
  TileSourceWriter writer(Syntax::kGnu, RowLayout::kTile,
                          [&](std::string_view lines) { output.Write(lines); });
  writer.Bytes(ConvertedHeader(Syntax::kGnu, names.first));
  // The length is what the input delivered: the file's length, unless the
  // file is a pipe or changed while it was read.
  int64_t length = 0;
  int64_t tiles = 0;
  for (;;) {
    length += static_cast<int64_t>(filled);
    const size_t whole = filled / kTileBytes * kTileBytes;
    writer.Tiles({block.data(), whole});
    tiles += static_cast<int64_t>(whole / kTileBytes);
    if (filled < block.size()) {
      // The end of the input: a partial last tile, its missing rows zero.
      if (TileCount(length) > tiles) {
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(filled),
                  block.begin() + static_cast<std::ptrdiff_t>(whole + kTileBytes), 0);
        writer.Tiles({block.data() + whole, kTileBytes});
      }
      break;
    }
    filled = ReadBlock(input, block);
  }
  input.Close();
  writer.Finish();
  output.Commit();
}

}  // namespace quillo
