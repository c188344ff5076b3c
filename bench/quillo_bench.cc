// Throughput of the hot paths: the scan over dense and sparse text, the
// encoder per tile class, TALVEN's whole run in lines per second,
// decompress's decoding of data lines into rows (and quillo's, of the same
// source) and its formatting of rows into tile source. Inputs are generated
// from fixed seeds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/tile_inputs.h"
#include "common/command_line.h"
#include "compressor/scanner.h"
#include "converter/talven_run.h"
#include "decoder/decompress_run.h"
#include "quillo/tile_input.h"
#include "tiles/tile_source_writer.h"

namespace quillo::bench {
namespace {

constexpr uint64_t kScanBytes = 16 << 20;

const std::string& DenseText() {
  static const std::string text = Generate([](const Sink& s) { WriteDenseSource(kScanBytes, 1, s); });
  return text;
}

const std::string& SparseText() {
  static const std::string text = Generate([](const Sink& s) { WriteSparseSource(kScanBytes, 2, s); });
  return text;
}

// The scan alone, in each version this CPU runs: the whole text as one
// range, with the bytes past it that a scan may read.
void ScanRows(benchmark::State& state, const std::string& text) {
  const std::vector<NamedRangeScanner> scanners = RangeScanners();
  const size_t which = static_cast<size_t>(state.range(0));
  if (which >= scanners.size()) {
    state.SkipWithError("not on this CPU");
    return;
  }
  state.SetLabel(std::string(scanners[which].name));
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.resize(text.size() + kScanLookAhead);
  std::vector<TileRow> rows(RowRoom(text.size()));
  uint64_t found = 0;
  for (auto _ : state) {
    found += scanners[which].scan(bytes.data(), 0, text.size(), rows.data()).rows;
    benchmark::DoNotOptimize(rows.data());
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ScanDense(benchmark::State& state) { ScanRows(state, DenseText()); }
void BM_ScanSparse(benchmark::State& state) { ScanRows(state, SparseText()); }
BENCHMARK(BM_ScanDense)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSparse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The encoder on tiles of one class, or of all classes mixed.
void BM_CompressTile(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Random random(3);
  std::vector<Tile> tiles(4096);
  for (Tile& t : tiles)
    t = which == kTileClassCount ? MakeMixedTile(random) : MakeTile(static_cast<TileClass>(which), random);
  static constexpr const char* kNames[] = {"raw", "0-sim", "1-sim", "2-sim", "4-sim", "mixed"};
  state.SetLabel(kNames[which]);
  for (auto _ : state) {
    BitStream stream;
    TileStats stats;
    for (const Tile& t : tiles) CompressTile(t, stream, stats);
    benchmark::DoNotOptimize(stream.Size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tiles.size()));
}
BENCHMARK(BM_CompressTile)->DenseRange(0, kTileClassCount);

// TALVEN on a 2 MiB binary tile file, in a folder of its own under the
// temporary folder: the files are written and read through the page cache.
void BM_TalvenLines(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillo-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = pattern;
  constexpr uint64_t kBytes = 2 << 20;
  {
    std::ofstream out(dir / "tiles.bin", std::ios::binary);
    WriteBinaryTiles(kBytes, 4, [&](std::string_view block) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    });
  }
  const CommandLine line = CommandLineText((dir / "tiles.bin").string() + " " + (dir / "tiles.z80").string());
  for (auto _ : state) RunTalven(line);
  std::filesystem::remove_all(dir);
  // A tile line and eight row lines per tile.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kBytes / 8) * 9));
}
// Real time: the lines are formatted and written on the writer's threads.
BENCHMARK(BM_TalvenLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// A compressed source of mixed tiles, and the rows it holds.
constexpr int64_t kDecodeTiles = 1 << 18;

const std::string& CompressedText() {
  static const std::string text = Generate([](const Sink& s) { WriteCompressedSource(kDecodeTiles, 5, s); });
  return text;
}

// A compressed source read from memory, in the blocks the tool asks for.
CompressedSource SourceOf(const std::string& text) {
  auto done = std::make_shared<size_t>(0);
  return CompressedSource([&text, done](uint8_t* buffer, size_t size) {
    const size_t n = std::min(size, text.size() - *done);
    std::memcpy(buffer, text.data() + *done, n);
    *done += n;
    return n;
  });
}

// decompress's input side: data lines read from memory in the blocks the
// tool reads, and decoded into rows.
void BM_DecompressDecode(benchmark::State& state) {
  const std::string& text = CompressedText();
  uint64_t sum = 0;
  for (auto _ : state) {
    CompressedSource source = SourceOf(text);
    source.ReadHeader();
    source.DecodeTiles([&](std::span<const uint8_t> rows) { sum += rows.back() + rows.size(); });
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kDecodeTiles);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel("items: tiles; bytes: compressed source");
}
BENCHMARK(BM_DecompressDecode)->Unit(benchmark::kMillisecond);

// quillo's reader of packed source (any syntax, labels and an index) on
// the same source, read from memory at its places as a file is.
void BM_QuilloPackedDecode(benchmark::State& state) {
  const std::string& text = CompressedText();
  InputBytes input;
  input.name = "packed.z80";
  input.length = text.size();
  input.read_at = [&text](uint8_t* buffer, size_t size, uint64_t offset) {
    const size_t n = std::min<size_t>(size, text.size() - std::min<size_t>(offset, text.size()));
    std::memcpy(buffer, text.data() + offset, n);
    return n;
  };
  uint64_t sum = 0;
  for (auto _ : state) {
    InputCursor cursor(input);
    RunSummary summary;
    ReadTiles(cursor, InputForm::kPacked, Options{}, summary,
              [&](std::span<const uint8_t> rows) { sum += rows.back() + rows.size(); });
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kDecodeTiles);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel("items: tiles; bytes: compressed source");
}
BENCHMARK(BM_QuilloPackedDecode)->Unit(benchmark::kMillisecond);

// decompress's output side: rows formatted into tile source by the line
// writer's threads, which drop the blocks instead of writing them (real
// time: the work is theirs).
void BM_DecompressFormat(benchmark::State& state) {
  std::vector<uint8_t> rows;
  {
    CompressedSource source = SourceOf(CompressedText());
    source.ReadHeader();
    source.DecodeTiles(
        [&](std::span<const uint8_t> block) { rows.insert(rows.end(), block.begin(), block.end()); });
  }
  std::atomic<uint64_t> written = 0;
  for (auto _ : state) {
    TileSourceWriter writer(Syntax::kGnu, RowLayout::kTile,
                            [&](std::string_view lines) { written += lines.size(); });
    // In the blocks the decoder hands over.
    for (size_t at = 0; at < rows.size(); at += size_t{8} * 4096) {
      writer.Tiles(
          std::span<const uint8_t>(rows).subspan(at, std::min<size_t>(size_t{8} * 4096, rows.size() - at)));
    }
    writer.Finish();
  }
  state.SetItemsProcessed(state.iterations() * kDecodeTiles * 9);
  state.SetBytesProcessed(static_cast<int64_t>(written.load()));
  state.SetLabel("items: lines; bytes: tile source");
}
BENCHMARK(BM_DecompressFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillo::bench

BENCHMARK_MAIN();
