// Throughput of the hot paths: the scan over dense and sparse text, the
// encoder per tile class. Inputs are generated in memory from fixed seeds.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/tile_inputs.h"
#include "compressor/scanner.h"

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

// The scan alone: rows found, fed in the blocks the tool reads.
void ScanRows(benchmark::State& state, const std::string& text) {
  RowScanner scanner;
  uint64_t rows = 0;
  for (auto _ : state) {
    for (size_t done = 0; done < text.size();) {
      size_t n = std::min(scanner.BlockCapacity(), text.size() - done);
      std::memcpy(scanner.BlockSpace(), text.data() + done, n);
      scanner.ScanFilled(n, [&](TileRow row) { rows += row | 1; });
      done += n;
    }
  }
  benchmark::DoNotOptimize(rows);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ScanDense(benchmark::State& state) { ScanRows(state, DenseText()); }
void BM_ScanSparse(benchmark::State& state) { ScanRows(state, SparseText()); }
BENCHMARK(BM_ScanDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSparse)->Unit(benchmark::kMillisecond);

// The encoder on tiles of one class, or of all classes mixed.
void BM_CompressTile(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Random random(3);
  std::vector<Tile> tiles(4096);
  for (Tile& t : tiles) t = which == kTileClassCount ? MakeMixedTile(random) : MakeTile(static_cast<TileClass>(which), random);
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

}  // namespace
}  // namespace quillo::bench

BENCHMARK_MAIN();
