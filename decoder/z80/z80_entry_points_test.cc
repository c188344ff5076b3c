// The entry points that write the tiles elsewhere than into a buffer, run
// in the emulator: DecodeTilesZX down the Spectrum's character cells,
// DecodeTilesToPort out to a port, DecodeTilesOr and DecodeTilesXor into
// what the destination holds. Each must give the bytes of the plain
// reference of the tile code on real, random and arbitrary streams, write
// nothing else, keep what a caller keeps, and take at most 1.15 times
// DecodeTilesFast's T-states a byte on the same stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decoder/z80/z80_call.h"
#include "decoder/z80/z80_shapes.h"
#include "testing/random_tiles.h"
#include "testing/reference_scan.h"
#include "testing/reference_tile_code.h"

namespace quillo {
namespace {

using z80::Outcome;

enum class Writes { kBuffer, kCells, kPort, kOr, kXor };

struct EntryPoint {
  const char* name;
  const char* image;
  Writes writes;
};

void PrintTo(const EntryPoint& entry, std::ostream* out) { *out << entry.name; }

const EntryPoint kFast{"DecodeTilesFast", Z80_IMAGE_DIR "/decode_tiles_fast", Writes::kBuffer};

constexpr uint16_t kStreamAt = 0x9000;
constexpr uint8_t kPort = 0x98;

// A stream, the tiles its first codes read as and the bytes those codes
// take, and where the tiles go: the buffer, the first cell, or (in E) the
// port.
struct Job {
  std::string name;
  std::vector<uint8_t> stream;
  std::vector<Tile> tiles;
  size_t stream_bytes = 0;
  uint16_t dest = 0x0100;
  int interrupt_every = 0;
};

Job JobOfTiles(std::string name, const std::vector<Tile>& tiles) {
  Job job{std::move(name), testing::ReferenceStream(tiles), tiles};
  job.stream_bytes = job.stream.size();
  return job;
}

// Any bytes, read by the reference as `count` tiles.
Job JobOfBytes(std::string name, std::vector<uint8_t> bytes, size_t count) {
  Job job{std::move(name), std::move(bytes), {}};
  const std::string bits = testing::TextOfBytes(job.stream);
  size_t position = 0;
  for (size_t t = 0; t < count; ++t) job.tiles.push_back(testing::ReferenceDecode(bits, position)->tile);
  job.stream_bytes = (position + 7) / 8;
  return job;
}

// Where row `row` of tile `t` goes on the screen: the cell after E + t
// cells, a third (D + 8) on each time E wraps.
uint16_t CellRow(uint16_t first, size_t t, size_t row) {
  const size_t cell = (first & 0xFF) + t;
  const size_t high = (first >> 8) + 8 * (cell >> 8);
  return static_cast<uint16_t>((high + row) << 8 | (cell & 0xFF));
}

struct Expected {
  std::vector<uint8_t> memory;
  std::vector<bool> target;  // the bytes the call is asked to write
  std::vector<uint8_t> out;  // the bytes for the port
  uint16_t de = 0;
};

Expected Expect(Writes writes, const Job& job, const std::vector<uint8_t>& before) {
  Expected e{before, std::vector<bool>(65536, false), {}, 0};
  const size_t n = job.tiles.size();
  for (size_t t = 0; t < n; ++t) {
    for (size_t r = 0; r < 8; ++r) {
      const uint8_t row = job.tiles[t][r];
      if (writes == Writes::kPort) {
        e.out.push_back(row);
        continue;
      }
      const uint16_t at =
          writes == Writes::kCells ? CellRow(job.dest, t, r) : static_cast<uint16_t>(job.dest + 8 * t + r);
      e.target[at] = true;
      e.memory[at] = writes == Writes::kOr    ? before[at] | row
                     : writes == Writes::kXor ? before[at] ^ row
                                              : row;
    }
  }
  e.de = n == 0                     ? (writes == Writes::kPort ? kPort : job.dest)
         : writes == Writes::kPort  ? static_cast<uint16_t>(kStreamAt + job.stream_bytes)
         : writes == Writes::kCells ? CellRow(job.dest, n, 0)
                                    : static_cast<uint16_t>(job.dest + 8 * n);
  return e;
}

class EntryPointTest : public ::testing::TestWithParam<EntryPoint> {
 protected:
  Outcome Run(const EntryPoint& entry, const Job& job) {
    const z80::Image& image = entry.writes == GetParam().writes ? image_ : fast_;
    z80::Registers in;
    in.hl = kStreamAt;
    in.de = entry.writes == Writes::kPort ? kPort : job.dest;
    in.bc = static_cast<uint16_t>(job.tiles.size());
    return z80::RunCall(
        machine_, image, in,
        [&](std::vector<uint8_t>& memory) {
          std::copy(job.stream.begin(), job.stream.end(), memory.begin() + kStreamAt);
        },
        job.interrupt_every);
  }

  // The call's result and everything it promises besides: what it writes,
  // sends and reads, and the registers it keeps.
  Outcome Check(const Job& job) {
    Outcome out = Run(GetParam(), job);
    const std::string what = std::string(GetParam().name) + ", " + job.name;
    const std::string broken = z80::BrokenPromise(out);
    EXPECT_EQ(broken, "") << what;
    if (!broken.empty()) return out;
    const Expected e = Expect(GetParam().writes, job, out.before);
    EXPECT_EQ(out.out.de, e.de) << what;
    int stray = 0;
    for (size_t a = 0; a < 65536 && stray < 3; ++a) {
      if (z80::InStack(a)) continue;
      if (out.memory[a] != e.memory[a] || (out.written[a] && !e.target[a])) {
        ++stray, ADD_FAILURE() << what << ": memory at " << a << " is " << int{out.memory[a]} << ", not "
                               << int{e.memory[a]};
      }
      const bool code = a >= z80::kOrigin && a < z80::kOrigin + image_.bytes.size();
      const bool stream = a >= kStreamAt && a < kStreamAt + job.stream_bytes;
      const bool merged = GetParam().writes == Writes::kOr || GetParam().writes == Writes::kXor;
      if (out.read[a] && !code && !stream && !(merged && e.target[a])) {
        ++stray, ADD_FAILURE() << what << ": memory at " << a << " was read";
      }
    }
    std::vector<uint8_t> sent;
    for (const z80::PortWrite& w : out.ports) {
      EXPECT_EQ(w.port & 0xFF, kPort) << what;
      sent.push_back(w.value);
    }
    EXPECT_EQ(sent, e.out) << what;
    for (size_t i = 1; i < out.ports.size(); ++i)
      shortest_gap_ = std::min(shortest_gap_, out.ports[i].tstates - out.ports[i - 1].tstates);
    if (!job.tiles.empty()) {
      EXPECT_TRUE(out.read[kStreamAt + job.stream_bytes - 1]) << what << ": the last byte was not read";
    }
    return out;
  }

  int64_t shortest_gap_ = INT64_MAX;  // between two OUTs, from the start of one to the next
  z80::Image image_ = z80::LoadImage(GetParam().image);
  z80::Image fast_ = z80::LoadImage(kFast.image);
  z80::Machine machine_;
};

std::vector<Tile> TilesOf(TileClass wanted, int count, std::mt19937& random) {
  std::vector<Tile> tiles;
  while (static_cast<int>(tiles.size()) < count) {
    const Tile tile = testing::RandomTile(random);
    if (testing::ReferenceEncode(tile).tile_class == wanted) tiles.push_back(tile);
  }
  return tiles;
}

std::vector<Job> CorpusJobs() {
  std::vector<Job> jobs;
  for (const auto& entry : std::filesystem::directory_iterator(QUILLO_SOURCE_DIR "/tests/corpus")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".asm" && ext != ".z80") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<TileRow> rows =
        testing::ReferenceRows(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<Tile> tiles(rows.size() / 8);
    for (size_t i = 0; i < tiles.size() * 8; ++i) tiles[i / 8][i % 8] = rows[i];
    jobs.push_back(JobOfTiles(entry.path().filename().string(), tiles));
  }
  return jobs;
}

// The streams the speed is held against DecodeTilesFast's on: the corpus,
// for each class 100 random tiles of it, and 100 tiles of solid ink (each
// row XORed through A) and of blank paper.
std::vector<Job> SpeedJobs() {
  std::vector<Job> jobs = CorpusJobs();
  std::mt19937 random(61);
  constexpr const char* kClassNames[] = {"raw", "0-sim", "1-sim", "2-sim", "4-sim"};
  for (int c = 0; c < kTileClassCount; ++c) {
    jobs.push_back(JobOfTiles(std::string("random ") + kClassNames[c] + " tiles",
                              TilesOf(static_cast<TileClass>(c), 100, random)));
  }
  Tile ink;
  ink.fill(0xFF);
  jobs.push_back(JobOfTiles("random solid ink tiles", std::vector<Tile>(100, ink)));
  jobs.push_back(JobOfTiles("random blank tiles", std::vector<Tile>(100, Tile{})));
  return jobs;
}

TEST_P(EntryPointTest, EveryStreamComesBackWithinTheSpeedOfDecodeTilesFast) {
  int64_t tstates = 0, fast_tstates = 0, bytes = 0;
  double worst_ratio = 0;
  int stack = 0;
  for (const Job& job : SpeedJobs()) {
    const Outcome out = Check(job);
    const Outcome fast = Run(kFast, job);
    ASSERT_TRUE(fast.returned);
    const double ratio = static_cast<double>(out.tstates) / static_cast<double>(fast.tstates);
    std::cout << GetParam().name << ", " << job.name << ": " << ratio << " x DecodeTilesFast's T-states\n";
    worst_ratio = std::max(worst_ratio, ratio);
    EXPECT_LE(ratio, 1.15) << job.name;
    stack = std::max(stack, out.StackUsed());
    if (job.name.starts_with("random")) continue;
    tstates += out.tstates, fast_tstates += fast.tstates;
    bytes += static_cast<int64_t>(job.tiles.size()) * 8;
  }
  std::cout << GetParam().name << ": " << static_cast<double>(tstates) / static_cast<double>(bytes)
            << " T-states a byte on the corpus (DecodeTilesFast "
            << static_cast<double>(fast_tstates) / static_cast<double>(bytes) << "), at most " << worst_ratio
            << " x DecodeTilesFast on a stream, " << stack << " bytes of stack\n";
  EXPECT_LE(stack, 12) << "update the routine's comment too";
  if (GetParam().writes == Writes::kPort) {
    std::cout << "DecodeTilesToPort: two OUTs at least " << shortest_gap_ << " T-states apart\n";
    EXPECT_GE(shortest_gap_, 38) << "update docs/z80.md and the routine's comment too";
  }
}

// Any bytes are codes: the reference reads them as tiles, and the routine
// gives those and reads no further than their last byte.
TEST_P(EntryPointTest, ArbitraryBytesComeBackAsTheCodeReadsThem) {
  std::mt19937 random(62);
  for (int round = 0; round < 16; ++round) {
    std::vector<uint8_t> bytes(size_t{12} * 200);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(round % 2 ? random() | random() : random());
    Check(JobOfBytes("arbitrary bytes, round " + std::to_string(round), bytes, 1 + random() % 200));
  }
}

// Counts that take each part of the count: rounds of 256 and what is left,
// and a whole Spectrum screen, which DecodeTilesZX fills from 4000h,
// returning 5800h.
TEST_P(EntryPointTest, EveryPartOfTheCountIsDecoded) {
  std::mt19937 random(63);
  std::vector<Tile> tiles(768);
  for (Tile& tile : tiles) tile = testing::RandomTile(random);
  for (size_t count : {0, 1, 255, 256, 257, 513, 768}) {
    Job job =
        JobOfTiles(std::to_string(count) + " tiles",
                   std::vector<Tile>(tiles.begin(), tiles.begin() + static_cast<std::ptrdiff_t>(count)));
    if (GetParam().writes == Writes::kCells) job.dest = 0x4000;
    const Outcome out = Check(job);
    if (count == 0) {
      EXPECT_EQ(std::count(out.written.begin(), out.written.end(), true), 0);
    }
  }
}

TEST_P(EntryPointTest, InterruptsDuringTheCallChangeNothing) {
  std::mt19937 random(64);
  std::vector<Tile> tiles(120);
  for (Tile& tile : tiles) tile = testing::RandomTile(random);
  for (int every : {3, 17, 41}) {
    Job job = JobOfTiles("an interrupt every " + std::to_string(every) + " instructions", tiles);
    job.interrupt_every = every;
    Check(job);
  }
}

// A tile of every shape the encoder writes (the kinds of its rows' codes:
// literal, 00h, 0FFh, each reference), one after the other so that they
// start on every bit: the worst tiles z80_bounds_test finds among them.
TEST_P(EntryPointTest, EveryShapeTheEncoderWritesComesBack) {
  std::vector<Tile> tiles;
  for (int c = 0; c < kTileClassCount; ++c) {
    for (const z80::Shape& shape : z80::WrittenShapes(static_cast<TileClass>(c)))
      tiles.push_back(z80::TileOf(shape));
  }
  constexpr size_t kRun = 768;  // a Spectrum screen's cells
  for (size_t first = 0; first < tiles.size(); first += kRun) {
    const size_t end = std::min(tiles.size(), first + kRun);
    Job job = JobOfTiles("shapes " + std::to_string(first) + " on",
                         std::vector<Tile>(tiles.begin() + static_cast<std::ptrdiff_t>(first),
                                           tiles.begin() + static_cast<std::ptrdiff_t>(end)));
    if (GetParam().writes == Writes::kCells) job.dest = 0x4000;
    Check(job);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EntryPoints, EntryPointTest,
    ::testing::Values(EntryPoint{"DecodeTilesZX", Z80_IMAGE_DIR "/decode_tiles_zx", Writes::kCells},
                      EntryPoint{"DecodeTilesToPort", Z80_IMAGE_DIR "/decode_tiles_to_port", Writes::kPort},
                      EntryPoint{"DecodeTilesOr", Z80_IMAGE_DIR "/decode_tiles_or", Writes::kOr},
                      EntryPoint{"DecodeTilesXor", Z80_IMAGE_DIR "/decode_tiles_xor", Writes::kXor}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillo
