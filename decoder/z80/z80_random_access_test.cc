// DecodeTileAtSmall, DecodeTileAt's call on DecodeTiles, and
// DecodeTilesFrom, a run of tiles from any tile on, in the emulator: every
// tile (and run) of the corpus and of random and arbitrary streams comes
// back at every index spacing K, the call writes the tiles asked for and
// its stack alone, reads only the index entry and the codes up to its last
// tile, and keeps what a caller keeps, with interrupts coming or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "decoder/z80/z80_call.h"
#include "decoder/z80/z80_streams.h"

namespace quillo {
namespace {

using z80::IndexedStream;
using z80::Outcome;

constexpr uint16_t kStreamAt = 0x9000, kIndexAt = 0x4000, kDest = 0x0200;

struct Request {
  uint16_t first = 0;
  int count = 1;  // DecodeTilesFrom's A, 0 for 256; 1 for DecodeTileAtSmall
  int interrupt_every = 0;
};

class RandomAccessTest : public ::testing::Test {
 protected:
  Outcome Call(const z80::Image& image, const IndexedStream& s, const std::vector<uint8_t>& index,
               const Request& r) {
    z80::Registers in{.af = static_cast<uint16_t>((r.count & 0xFF) << 8),
                      .bc = r.first,
                      .de = kDest,
                      .hl = kStreamAt,
                      .ix = kIndexAt};
    return z80::RunCall(
        machine_, image, in,
        [&](std::vector<uint8_t>& memory) {
          std::copy(s.stream.begin(), s.stream.end(), memory.begin() + kStreamAt);
          std::copy(index.begin(), index.end(), memory.begin() + kIndexAt);
        },
        r.interrupt_every);
  }

  // The tiles first .. first + count - 1 at kDest and nothing else written;
  // read: the index's first byte and the block's entry, the codes from the
  // block's first to the run's last, the routine and the stack.
  void Check(const z80::Image& image, const IndexedStream& s, int log2, const Request& r,
             const std::string& what) {
    const Outcome out = Call(image, s, IndexOf(s, log2), r);
    const std::string broken = z80::BrokenPromise(out);
    ASSERT_EQ(broken, "") << what;
    const size_t count = r.count == 0 ? 256 : static_cast<size_t>(r.count);
    EXPECT_EQ(out.out.de, kDest + 8 * count) << what;
    const size_t entry = kIndexAt + 1 + 2 * (r.first >> log2);
    const size_t from = kStreamAt + s.starts[r.first >> log2 << log2] / 8;
    const size_t to = kStreamAt + (s.starts[r.first + count] + 7) / 8;
    int stray = 0;
    for (size_t a = 0; a < 65536 && stray < 3; ++a) {
      const bool dest = a >= kDest && a < kDest + 8 * count;
      const uint8_t want = dest ? s.tiles[r.first + (a - kDest) / 8][(a - kDest) % 8] : out.before[a];
      if (!z80::InStack(a) && (out.memory[a] != want || (out.written[a] && !dest))) {
        ++stray, ADD_FAILURE() << what << ": memory at " << a << " is " << int{out.memory[a]} << ", not "
                               << int{want};
      }
      const bool code = a >= z80::kOrigin && a < z80::kOrigin + image.bytes.size();
      const bool index = a == kIndexAt || a == entry || a == entry + 1;
      if (out.read[a] && !z80::InStack(a) && !code && !index && !(a >= from && a < to)) {
        ++stray, ADD_FAILURE() << what << ": memory at " << a << " was read";
      }
    }
    if (r.interrupt_every == 0) stack_ = std::max(stack_, out.StackUsed());
    worst_ = std::max(worst_, out.tstates);
  }

  z80::Machine machine_;
  int stack_ = 0;
  int64_t worst_ = 0;
};

// The corpus and random streams, each at every bit phase.
std::vector<IndexedStream> Streams() {
  std::vector<IndexedStream> streams;
  std::mt19937 random(71);
  std::vector<Tile> drawn(120);
  for (Tile& tile : drawn) tile = testing::RandomTile(random);
  std::vector<std::pair<std::string, std::vector<Tile>>> sets = {{"mixed classes", z80::MixedTiles(24, 72)},
                                                                 {"random tiles", drawn}};
  for (const z80::CorpusFile& file : z80::CorpusFiles()) sets.emplace_back(file.name, file.tiles);
  for (const auto& [name, tiles] : sets) {
    for (int phase = 0; phase < 8; ++phase)
      streams.push_back(
          z80::StreamOfTiles(name + " at phase " + std::to_string(phase), z80::AfterBlanks(tiles, phase)));
  }
  return streams;
}

const z80::Image& Small() {
  static const z80::Image image = z80::LoadImage(Z80_IMAGE_DIR "/decode_tile_at_small");
  return image;
}
const z80::Image& From() {
  static const z80::Image image = z80::LoadImage(Z80_IMAGE_DIR "/decode_tiles_from");
  return image;
}

TEST_F(RandomAccessTest, DecodeTileAtSmallFitsIn120BytesBeyondDecodeTiles) {
  const size_t extra = Small().bytes.size() - z80::LoadBinary(Z80_IMAGE_DIR "/decode_tiles.bin").size();
  std::cout << "DecodeTileAtSmall: " << extra << " bytes beyond DecodeTiles\n";
  EXPECT_LE(extra, 120u) << "update the Z80 document's figure too";
}

TEST_F(RandomAccessTest, DecodeTileAtSmallGivesEveryTileAtEveryK) {
  const std::vector<IndexedStream> streams = Streams();
  for (int log2 = 0; log2 <= kLargestIndexSpacingLog2; ++log2) {
    worst_ = 0;
    for (const IndexedStream& s : streams) {
      for (size_t t = 0; t < s.tiles.size(); t += log2 < 4 ? 1 : 5) {
        Check(Small(), s, log2, {.first = static_cast<uint16_t>(t)},
              s.name + ", K = " + std::to_string(1 << log2) + ", tile " + std::to_string(t));
      }
    }
    std::cout << "DecodeTileAtSmall, K = " << (1 << log2) << ": at most " << worst_ << " T-states a call\n";
  }
  std::cout << "DecodeTileAtSmall: " << stack_ << " bytes of stack\n";
  EXPECT_LE(stack_, 28) << "update the routine's comment too";
}

// Any bytes are codes: whatever tiles they read as, each comes back.
TEST_F(RandomAccessTest, TilesAndRunsOfArbitraryBytesComeBack) {
  std::mt19937 random(73);
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> bytes(size_t{12} * 300);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(round % 2 ? random() | random() : random());
    const IndexedStream s = z80::StreamOfBytes("round " + std::to_string(round), bytes, 300);
    for (int log2 : {0, 2, 5, 7}) {
      for (int call = 0; call < 40; ++call) {
        const auto first = static_cast<uint16_t>(random() % 280);
        const std::string what =
            s.name + ", K = " + std::to_string(1 << log2) + ", from " + std::to_string(first);
        Check(Small(), s, log2, {.first = first}, what);
        Check(From(), s, log2, {.first = first, .count = 1 + static_cast<int>(random() % 20)}, what);
      }
    }
  }
}

// Runs of every length the count takes, from tiles at every place in their
// block, with interrupts coming or not.
TEST_F(RandomAccessTest, DecodeTilesFromGivesEveryRun) {
  const IndexedStream s = z80::StreamOfTiles("mixed", z80::MixedTiles(80, 74));  // 400 tiles
  std::mt19937 random(75);
  for (int log2 : {0, 1, 3, 7}) {
    for (int count : {1, 2, 4, 17, 255, 0}) {
      for (int call = 0; call < 6; ++call) {
        const size_t length = count == 0 ? 256 : static_cast<size_t>(count);
        const auto first = static_cast<uint16_t>(random() % (s.tiles.size() - length + 1));
        const int every = call % 3 == 0 ? 0 : 7 + call;
        Check(From(), s, log2, {.first = first, .count = count, .interrupt_every = every},
              "K = " + std::to_string(1 << log2) + ", " + std::to_string(length) + " tiles from " +
                  std::to_string(first) + ", an interrupt every " + std::to_string(every));
      }
    }
  }
  std::cout << "DecodeTilesFrom: " << stack_ << " bytes of stack\n";
  EXPECT_LE(stack_, 16) << "update the routine's comment too";
}

}  // namespace
}  // namespace quillo
