// DecodeTiles, the Z80 routine, run in an emulated Z80 with 64 KiB of
// memory on streams that the encoder writes; its output is compared with
// the tiles that went in, and its size and speed with the README's figures.
#include <gtest/gtest.h>
#include <z80ex.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compressor/bit_stream.h"
#include "compressor/scanner.h"
#include "compressor/tile_encoder.h"

namespace quillo {
namespace {

// The figures that the README states ("The Z80 decoder"): the routine's
// size and the T-states one tile takes, at most, per class.
constexpr size_t kMaxRoutineBytes = 137;
constexpr std::array<int, kTileClassCount> kMaxTStatesPerTile = {
    /*raw*/ 4684, /*0-sim*/ 4689, /*1-sim*/ 4681, /*2-sim*/ 4911, /*4-sim*/ 4504};
// And on average, over this test's random tiles.
constexpr std::array<int, kTileClassCount> kAverageTStatesPerTile = {
    /*raw*/ 4684, /*0-sim*/ 3996, /*1-sim*/ 3859, /*2-sim*/ 4526, /*4-sim*/ 4504};
// The call's own cost, on top of its tiles: setting up and leaving.
constexpr int kMaxTStatesPerCall = 206;

constexpr uint16_t kOrigin = Z80_DECODER_ORIGIN;
constexpr uint16_t kReturnAddress = 0x7FF0;  // holds a HALT
constexpr uint16_t kStackTop = 0x7FE0;       // SP on entry, after the return address is pushed
constexpr int kStackAllowed = 32;            // bytes below the return address the routine may use
constexpr int kStackUsed = 16;               // what the README states it uses
constexpr uint16_t kDefaultStream = 0x9000;
constexpr uint16_t kDefaultDest = 0x0100;

std::vector<uint8_t> LoadRoutine() {
  std::ifstream in(Z80_DECODER_BINARY, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint8_t Pattern(size_t address) { return static_cast<uint8_t>(address * 7 + 0x5A); }

std::vector<uint8_t> Encode(const std::vector<Tile>& tiles) {
  BitStream stream;
  TileStats stats;
  for (const Tile& tile : tiles) CompressTile(tile, stream, stats);
  stream.PadToByte();
  std::vector<uint8_t> bytes;
  for (int64_t i = 0; i < stream.Size() / 8; ++i) bytes.push_back(stream.Byte(i));
  return bytes;
}

struct Call {
  std::vector<uint8_t> stream;
  uint16_t stream_at = kDefaultStream;
  uint16_t dest = kDefaultDest;
  uint16_t count = 0;
  // Maskable interrupts every few instructions, served by a handler that
  // pushes every register: whatever the routine kept below SP is lost.
  bool interrupts = false;
};

struct Outcome {
  bool returned = false;
  uint16_t de = 0;
  int64_t tstates = 0;
  std::vector<uint8_t> before;  // the memory on entry
  std::vector<uint8_t> memory;
  std::vector<bool> written;
};

// At 0038h, where interrupt mode 1 calls.
constexpr uint16_t kHandlerAddress = 0x0038;
constexpr uint8_t kHandler[] = {
    0xF5, 0xC5, 0xD5, 0xE5, 0xDD, 0xE5,  // push af, bc, de, hl, ix
    0xDD, 0xE1, 0xE1, 0xD1, 0xC1, 0xF1,  // pop ix, hl, de, bc, af
    0xFB, 0xC9,                          // ei, ret
};

class Machine {
 public:
  Machine() : memory_(65536), written_(65536, false) {
    cpu_ = z80ex_create(&Machine::Read, this, &Machine::Write, this, &Machine::PortRead, this,
                        &Machine::PortWrite, this, &Machine::InterruptRead, this);
  }
  ~Machine() { z80ex_destroy(cpu_); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Outcome Call(const std::vector<uint8_t>& routine, const Call& run) {
    for (size_t a = 0; a < memory_.size(); ++a) memory_[a] = Pattern(a);
    std::copy(routine.begin(), routine.end(), memory_.begin() + kOrigin);
    memory_[kReturnAddress] = 0x76;  // HALT
    memory_[kStackTop] = kReturnAddress & 0xFF;
    memory_[kStackTop + 1] = kReturnAddress >> 8;
    for (size_t i = 0; i < run.stream.size(); ++i) memory_[(run.stream_at + i) & 0xFFFF] = run.stream[i];
    if (run.interrupts) std::copy(std::begin(kHandler), std::end(kHandler), memory_.begin() + kHandlerAddress);
    std::fill(written_.begin(), written_.end(), false);
    Outcome out;
    out.before = memory_;

    z80ex_reset(cpu_);
    z80ex_set_reg(cpu_, regPC, kOrigin);
    z80ex_set_reg(cpu_, regSP, kStackTop);
    z80ex_set_reg(cpu_, regHL, run.stream_at);
    z80ex_set_reg(cpu_, regDE, run.dest);
    z80ex_set_reg(cpu_, regBC, run.count);
    if (run.interrupts) {
      z80ex_set_reg(cpu_, regIM, 1);
      z80ex_set_reg(cpu_, regIFF1, 1);
      z80ex_set_reg(cpu_, regIFF2, 1);
    }
    int64_t steps = 0;
    // Far more than any stream here can take; a routine that runs away
    // ends the run instead of the test.
    const int64_t limit = 2000 + int64_t{run.count} * 20000;
    while (out.tstates < limit) {
      if (z80ex_get_reg(cpu_, regPC) == kReturnAddress) {
        out.returned = true;
        break;
      }
      out.tstates += z80ex_step(cpu_);
      if (run.interrupts && ++steps % 41 == 0) out.tstates += z80ex_int(cpu_);
    }
    out.de = z80ex_get_reg(cpu_, regDE);
    out.memory = memory_;
    out.written = written_;
    return out;
  }

 private:
  static Z80EX_BYTE Read(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* self) {
    return static_cast<Machine*>(self)->memory_[address];
  }
  static void Write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* self) {
    auto* machine = static_cast<Machine*>(self);
    machine->memory_[address] = value;
    machine->written_[address] = true;
  }
  static Z80EX_BYTE PortRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void PortWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE InterruptRead(Z80EX_CONTEXT*, void*) { return 0xFF; }

  Z80EX_CONTEXT* cpu_;
  std::vector<uint8_t> memory_;
  std::vector<bool> written_;
};

class Z80DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    routine_ = LoadRoutine();
    ASSERT_FALSE(routine_.empty()) << Z80_DECODER_BINARY;
  }

  // Decodes `tiles` from their stream and checks everything the routine
  // promises; returns the T-states the call took.
  int64_t DecodeAndCheck(const std::vector<Tile>& tiles, Call run, const std::string& what) {
    if (run.stream.empty() && !tiles.empty()) run.stream = Encode(tiles);
    run.count = static_cast<uint16_t>(tiles.size());
    const Outcome out = machine_.Call(routine_, run);
    EXPECT_TRUE(out.returned) << what;
    const size_t size = tiles.size() * 8;
    EXPECT_EQ(out.de, static_cast<uint16_t>(run.dest + size)) << what;
    for (size_t t = 0; t < tiles.size(); ++t) {
      Tile got{};
      for (size_t r = 0; r < 8; ++r) got[r] = out.memory[(run.dest + 8 * t + r) & 0xFFFF];
      if (got != tiles[t]) {
        ADD_FAILURE() << what << ": tile " << t << " of " << tiles.size() << " differs (class "
                      << ClassifyTile(tiles[t]) << ")";
        break;
      }
    }
    int stack_used = 0;
    for (int below = 1; below <= kStackAllowed; ++below) {
      if (out.written[kStackTop - below]) stack_used = below;
    }
    // (An interrupt handler's pushes come on top.)
    if (!run.interrupts) {
      EXPECT_LE(stack_used, kStackUsed) << what;
    }
    // Nothing but the destination and the stack below the return address
    // may change, and the stack only within its allowance.
    int outside = 0;
    for (size_t a = 0; a < out.memory.size(); ++a) {
      const bool in_dest = ((a - run.dest) & 0xFFFF) < size;
      const bool in_stack = a < kStackTop && a >= kStackTop - kStackAllowed;
      if (in_dest || in_stack) continue;
      if (out.written[a] || out.memory[a] != out.before[a]) {
        if (++outside <= 3) ADD_FAILURE() << what << ": memory at " << a << " was written";
      }
    }
    return out.tstates;
  }

  std::vector<uint8_t> routine_;
  Machine machine_;
};

// Random tiles of one class: rows drawn from a few references, the solid
// rows and fresh rows, kept when the encoder puts them in `wanted`.
std::vector<Tile> RandomTiles(TileClass wanted, int count, std::mt19937& random) {
  std::vector<Tile> tiles;
  while (static_cast<int>(tiles.size()) < count) {
    std::array<TileRow, 4> refs;
    for (TileRow& r : refs) r = static_cast<TileRow>(random());
    const int ref_count = 1 + static_cast<int>(random() % 4);
    Tile tile;
    for (TileRow& row : tile) {
      switch (random() % 4) {
        case 0: row = static_cast<TileRow>(random()); break;
        case 1: row = random() % 2 ? 0xFF : 0x00; break;
        default: row = refs[random() % ref_count]; break;
      }
    }
    if (ClassifyTile(tile) == wanted) tiles.push_back(tile);
  }
  return tiles;
}

TEST_F(Z80DecoderTest, RoutineFitsItsStatedSize) {
  EXPECT_LE(routine_.size(), kMaxRoutineBytes) << "update the README's figure too";
  std::cout << "DecodeTiles: " << routine_.size() << " bytes\n";
}

TEST_F(Z80DecoderTest, RandomTilesOfEveryClassComeBackWithinTheStatedTStates) {
  std::mt19937 random(1234);
  std::array<int64_t, kTileClassCount> most{}, total{};
  int64_t most_call = 0;
  constexpr int kPerClass = 150;
  std::vector<Tile> mixed;
  for (int c = 0; c < kTileClassCount; ++c) {
    const std::vector<Tile> tiles = RandomTiles(static_cast<TileClass>(c), kPerClass, random);
    mixed.insert(mixed.end(), tiles.begin(), tiles.end());
    DecodeAndCheck(tiles, {}, "class " + std::to_string(c));
    // A tile's own cost: what a second copy of it adds to the call.
    for (const Tile& tile : tiles) {
      const int64_t once = DecodeAndCheck({tile}, {}, "one tile");
      const int64_t twice = DecodeAndCheck({tile, tile}, {}, "two tiles");
      const int64_t per_tile = twice - once;
      most[c] = std::max(most[c], per_tile);
      total[c] += per_tile;
      most_call = std::max(most_call, once - per_tile);
    }
  }
  const char* names[] = {"raw", "0-sim", "1-sim", "2-sim", "4-sim"};
  for (int c = 0; c < kTileClassCount; ++c) {
    std::cout << names[c] << ": " << total[c] / kPerClass << " T-states per tile on average, " << most[c]
              << " at most\n";
    EXPECT_LE(most[c], kMaxTStatesPerTile[c]) << names[c] << "; update the README's figure too";
    EXPECT_LE(total[c] / kPerClass, kAverageTStatesPerTile[c]) << names[c] << "; update the README's figure too";
  }
  std::cout << "call: " << most_call << " T-states besides the tiles\n";
  EXPECT_LE(most_call, kMaxTStatesPerCall);

  std::shuffle(mixed.begin(), mixed.end(), random);
  DecodeAndCheck(mixed, {}, "all classes mixed");
}

TEST_F(Z80DecoderTest, CorpusSourcesComeBackRowForRow) {
  int files = 0;
  size_t tile_count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUILLO_SOURCE_DIR "/tests/corpus")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".asm" && ext != ".z80") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::vector<TileRow> rows = FindTileRows(text);
    std::vector<Tile> tiles(rows.size() / 8);
    for (size_t i = 0; i < tiles.size() * 8; ++i) tiles[i / 8][i % 8] = rows[i];
    // In parts that fit the emulated memory beside the stream.
    constexpr size_t kPart = 2000;
    for (size_t first = 0; first < tiles.size(); first += kPart) {
      std::vector<Tile> part(tiles.begin() + first, tiles.begin() + std::min(tiles.size(), first + kPart));
      DecodeAndCheck(part, {}, entry.path().filename().string());
    }
    ++files;
    tile_count += tiles.size();
  }
  EXPECT_GE(files, 5);
  EXPECT_GT(tile_count, 100u);
  std::cout << tile_count << " tiles from " << files << " sources\n";
}

TEST_F(Z80DecoderTest, InterruptsDuringTheCallChangeNothing) {
  std::mt19937 random(5);
  std::vector<Tile> tiles;
  for (int c = 0; c < kTileClassCount; ++c) {
    const std::vector<Tile> some = RandomTiles(static_cast<TileClass>(c), 30, random);
    tiles.insert(tiles.end(), some.begin(), some.end());
  }
  std::shuffle(tiles.begin(), tiles.end(), random);
  Call run;
  run.interrupts = true;
  DecodeAndCheck(tiles, run, "with interrupts");
}

TEST_F(Z80DecoderTest, NoTilesWritesNothingAndKeepsDE) {
  Call run;
  run.stream = {0xFF, 0xFF};
  const Outcome out = machine_.Call(routine_, run);
  EXPECT_TRUE(out.returned);
  EXPECT_EQ(out.de, kDefaultDest);
  for (size_t a = 0; a < out.written.size(); ++a) {
    const bool in_stack = a < kStackTop && a >= kStackTop - kStackAllowed;
    if (!in_stack) {
      EXPECT_FALSE(out.written[a]) << a;
    }
  }
}

TEST_F(Z80DecoderTest, StreamEndingAtTheTopOfMemoryIsReadToItsLastByte) {
  std::mt19937 random(99);
  for (int c = 0; c < kTileClassCount; ++c) {
    const std::vector<Tile> tiles = RandomTiles(static_cast<TileClass>(c), 20, random);
    Call run;
    run.stream = Encode(tiles);
    run.stream_at = static_cast<uint16_t>(0x10000 - run.stream.size());
    DecodeAndCheck(tiles, run, "class " + std::to_string(c) + " at the top");
  }
}

TEST_F(Z80DecoderTest, DestinationMayRunToTheTopOfMemory) {
  std::mt19937 random(7);
  const std::vector<Tile> tiles = RandomTiles(kSim2, 16, random);
  Call run;
  run.dest = static_cast<uint16_t>(0x10000 - 8 * tiles.size());
  DecodeAndCheck(tiles, run, "destination at the top");
}

}  // namespace
}  // namespace quillo
