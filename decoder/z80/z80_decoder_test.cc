// DecodeTiles and DecodeTilesFast, the Z80 routines, run in an emulated Z80
// on streams as the encoder writes them and on arbitrary bytes; their output
// is compared with the tiles that went in (or with the tiles the code reads
// from those bytes), and their size, stack and T-states with the figures
// the README states. The streams and readings come from the plain reference
// of the tile code, which compress's encoder and decompress's decoder are
// checked against in their own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "decoder/z80/z80_machine.h"
#include "decoder/z80/z80_streams.h"
#include "testing/random_tiles.h"
#include "testing/reference_scan.h"
#include "testing/reference_tile_code.h"
#include "tiles/tile_format.h"

namespace quillo {
namespace {

using z80::Machine;
using z80::Registers;

constexpr const char* kClassNames[] = {"raw", "0-sim", "1-sim", "2-sim", "4-sim"};

// What the README states for a routine ("The Z80 decoder"); the test fails
// when the routine grows past any of it.
struct Routine {
  const char* name;
  const char* binary;
  size_t bytes;
  int stack;                                        // bytes below the return address
  std::array<int64_t, kTileClassCount> worst_tile;  // T-states, over all 8 bit phases
  double corpus_per_byte;                           // T-states per byte written, tests/corpus
};

const Routine kSmall = {
    .name = "DecodeTiles",
    .binary = Z80_SMALL_BINARY,
    .bytes = 182,
    .stack = 14,
    .worst_tile = {/*raw*/ 2830, /*0-sim*/ 2966, /*1-sim*/ 3034, /*2-sim*/ 3330, /*4-sim*/ 3168},
    .corpus_per_byte = 357,
};
const Routine kFast = {
    .name = "DecodeTilesFast",
    .binary = Z80_FAST_BINARY,
    .bytes = 565,
    .stack = 12,
    .worst_tile = {/*raw*/ 872, /*0-sim*/ 2117, /*1-sim*/ 2083, /*2-sim*/ 2045, /*4-sim*/ 1553},
    .corpus_per_byte = 180,
};

void PrintTo(const Routine& routine, std::ostream* out) { *out << routine.name; }

// The memory map of a call: the routine where it was linked, the return
// address (a HALT) just above the stack, the handler that interrupt mode 1
// calls at 0038h.
constexpr uint16_t kOrigin = Z80_ROUTINE_ORIGIN;
constexpr uint16_t kReturnAddress = 0x7FF0;
constexpr uint16_t kStackTop = 0x7FE0;  // SP on entry, the return address pushed
constexpr int kStackAllowed = 32;       // what the checks look at below it
constexpr uint16_t kDefaultStream = 0x9000;
constexpr uint16_t kDefaultDest = 0x0100;
constexpr uint16_t kHandlerAddress = 0x0038;
constexpr uint8_t kHandler[] = {
    0xF5, 0xC5, 0xD5, 0xE5, 0xDD, 0xE5,  // push af, bc, de, hl, ix
    0xDD, 0xE1, 0xE1, 0xD1, 0xC1, 0xF1,  // pop ix, hl, de, bc, af
    0xFB, 0xC9,                          // ei, ret
};
// IY and the alternate registers, which the routines leave alone.
constexpr uint16_t kIY = 0x1357, kAlternate = 0x2468;

uint8_t Pattern(size_t address) { return static_cast<uint8_t>(address * 7 + 0x5A); }

std::vector<uint8_t> Encode(std::span<const Tile> tiles) {
  return testing::ReferenceStream(std::vector<Tile>(tiles.begin(), tiles.end()));
}

TileClass ClassOf(const Tile& tile) { return testing::ReferenceEncode(tile).tile_class; }

struct Call {
  std::vector<uint8_t> stream;
  uint16_t stream_at = kDefaultStream;
  uint16_t dest = kDefaultDest;
  uint16_t count = 0;
  int interrupt_every = 0;  // instructions; 0 for none
};

struct Outcome {
  bool returned = false;
  uint16_t de = 0, sp = 0, iy = 0;
  std::array<uint16_t, 4> alternate{};
  int64_t tstates = 0;
  std::vector<uint8_t> before, memory;
  std::vector<bool> read, written;

  Tile TileAt(uint16_t address) const {
    Tile tile;
    for (size_t r = 0; r < 8; ++r) tile[r] = memory[(address + r) & 0xFFFF];
    return tile;
  }
};

class Z80RoutineTest : public ::testing::TestWithParam<Routine> {
 protected:
  void SetUp() override {
    routine_ = z80::LoadBinary(GetParam().binary);
    ASSERT_FALSE(routine_.empty()) << GetParam().binary;
  }

  Outcome Run(const Call& call) {
    std::vector<uint8_t>& memory = machine_.memory();
    for (size_t a = 0; a < memory.size(); ++a) memory[a] = Pattern(a);
    machine_.Load(kOrigin, routine_);
    memory[kReturnAddress] = 0x76;  // HALT
    memory[kStackTop] = kReturnAddress & 0xFF;
    memory[kStackTop + 1] = kReturnAddress >> 8;
    machine_.Load(call.stream_at, call.stream);
    if (call.interrupt_every > 0) machine_.Load(kHandlerAddress, {std::begin(kHandler), std::end(kHandler)});
    Outcome out;
    out.before = memory;
    Registers start;
    start.pc = kOrigin;
    start.sp = kStackTop;
    start.hl = call.stream_at;
    start.de = call.dest;
    start.bc = call.count;
    start.iy = kIY;
    start.alternate.fill(kAlternate);
    // Far more than any tile takes; a routine that runs away ends the run.
    const int64_t limit = (2000 + int64_t{call.count} * 20000) * (call.interrupt_every > 0 ? 50 : 1);
    out.returned = machine_.Run(start, kReturnAddress, limit, call.interrupt_every);
    out.tstates = machine_.tstates();
    out.de = machine_.Get(regDE);
    out.sp = machine_.Get(regSP);
    out.iy = machine_.Get(regIY);
    out.alternate = {machine_.Get(regAF_), machine_.Get(regBC_), machine_.Get(regDE_), machine_.Get(regHL_)};
    out.memory = memory;
    out.read = machine_.read();
    out.written = machine_.written();
    return out;
  }

  bool InCode(size_t address) const { return address >= kOrigin && address < kOrigin + routine_.size(); }
  static bool InStack(size_t address) {
    return address < kStackTop + 2 && address >= kStackTop - kStackAllowed;
  }

  // Everything a call promises besides the tiles: it returns with SP, IY
  // and the alternate registers as they were and DE past the destination;
  // it writes the destination and the stack alone; it reads no packed
  // byte past the `stream_bytes` it needs, and nothing outside them, itself
  // and the stack.
  void CheckCall(const Outcome& out, const Call& call, size_t stream_bytes, const std::string& what) {
    ASSERT_TRUE(out.returned) << what;
    const size_t size = size_t{call.count} * 8;
    EXPECT_EQ(out.de, static_cast<uint16_t>(call.dest + size)) << what;
    EXPECT_EQ(out.sp, kStackTop + 2) << what;
    EXPECT_EQ(out.iy, kIY) << what;
    for (uint16_t value : out.alternate) EXPECT_EQ(value, kAlternate) << what;
    int stray_writes = 0, stray_reads = 0;
    for (size_t a = 0; a < out.memory.size(); ++a) {
      const bool in_dest = ((a - call.dest) & 0xFFFF) < size;
      if (!in_dest && !InStack(a) && (out.written[a] || out.memory[a] != out.before[a])) {
        if (++stray_writes <= 3) ADD_FAILURE() << what << ": memory at " << a << " was written";
      }
      const bool in_stream = ((a - call.stream_at) & 0xFFFF) < stream_bytes;
      if (!in_stream && !InCode(a) && !InStack(a) && out.read[a]) {
        if (++stray_reads <= 3) ADD_FAILURE() << what << ": memory at " << a << " was read";
      }
    }
    if (call.interrupt_every == 0) {
      EXPECT_LE(StackUsed(out), GetParam().stack) << what << "; update the README's figure too";
    }
  }

  static int StackUsed(const Outcome& out) {
    int used = 0;
    for (int below = 1; below <= kStackAllowed; ++below) {
      if (out.written[kStackTop - below]) used = below;
    }
    return used;
  }

  // Decodes `tiles` from their stream and checks the tiles and the call.
  Outcome Decode(std::span<const Tile> tiles, Call call, const std::string& what) {
    if (call.stream.empty()) call.stream = Encode(tiles);
    call.count = static_cast<uint16_t>(tiles.size());
    Outcome out = Run(call);
    CheckCall(out, call, call.stream.size(), what);
    for (size_t t = 0; t < tiles.size(); ++t) {
      if (out.TileAt(static_cast<uint16_t>(call.dest + 8 * t)) != tiles[t]) {
        ADD_FAILURE() << what << ": tile " << t << " of " << tiles.size() << " differs (class "
                      << kClassNames[ClassOf(tiles[t])] << ")";
        break;
      }
    }
    return out;
  }

  std::vector<uint8_t> routine_;
  Machine machine_;
};

using testing::RandomTile;
using z80::AfterBlanks;
using z80::CorpusFile;
using z80::CorpusFiles;
using z80::IndexedStream;
using z80::IndexOf;
using z80::LongestTiles;
using z80::MixedTiles;
using z80::RandomTiles;
using z80::StreamOfBytes;
using z80::StreamOfTiles;

TEST_P(Z80RoutineTest, FitsItsStatedSize) {
  std::cout << GetParam().name << ": " << routine_.size() << " bytes\n";
  EXPECT_LE(routine_.size(), GetParam().bytes) << "update the README's figure too";
}

// A tile's cost at bit phase p: what it adds to a call that decodes 8 + p
// tiles of 17 bits first, so that it starts p bits into a byte.
TEST_P(Z80RoutineTest, EveryClassAtEveryBitPhaseTakesNoMoreThanStated) {
  const Tile blank{};  // 0-sim, 17 bits
  std::mt19937 random(1234);
  std::array<int64_t, kTileClassCount> worst{};
  for (int c = 0; c < kTileClassCount; ++c) {
    std::vector<Tile> tiles = RandomTiles(static_cast<TileClass>(c), 100, random);
    const std::vector<Tile> longest = LongestTiles(static_cast<TileClass>(c), 100, random);
    tiles.insert(tiles.end(), longest.begin(), longest.end());
    for (int phase = 0; phase < 8; ++phase) {
      std::vector<Tile> run(8 + phase, blank);
      const int64_t without = Decode(run, {}, "prefix").tstates;
      run.push_back(blank);
      for (const Tile& tile : tiles) {
        run.back() = tile;
        const std::string what = kClassNames[c] + std::string(" at phase ") + std::to_string(phase);
        const int64_t cost = Decode(run, {}, what).tstates - without;
        worst[c] = std::max(worst[c], cost);
      }
    }
  }
  for (int c = 0; c < kTileClassCount; ++c) {
    std::cout << GetParam().name << ", " << kClassNames[c] << ": at most " << worst[c]
              << " T-states a tile\n";
    EXPECT_LE(worst[c], GetParam().worst_tile[c]) << kClassNames[c] << "; update the README's figure too";
  }
}

TEST_P(Z80RoutineTest, CorpusSourcesComeBackWithinTheStatedTStatesPerByte) {
  int64_t tstates = 0, bytes = 0;
  for (const CorpusFile& file : CorpusFiles()) {
    tstates += Decode(file.tiles, {}, file.name).tstates;
    bytes += static_cast<int64_t>(file.tiles.size()) * 8;
  }
  ASSERT_GT(bytes, 800);
  const double per_byte = static_cast<double>(tstates) / static_cast<double>(bytes);
  std::cout << GetParam().name << ": " << per_byte << " T-states per byte on " << bytes / 8
            << " corpus tiles\n";
  EXPECT_LE(per_byte, GetParam().corpus_per_byte) << "update the README's figure too";
}

TEST_P(Z80RoutineTest, MixedClassesComeBack) {
  const std::vector<Tile> tiles = MixedTiles(60, 5);
  std::cout << GetParam().name << ": " << StackUsed(Decode(tiles, {}, "mixed")) << " bytes of stack\n";
}

TEST_P(Z80RoutineTest, InterruptsDuringTheCallChangeNothing) {
  const std::vector<Tile> tiles = MixedTiles(30, 6);
  for (int every : {3, 17, 41}) {
    Call call;
    call.interrupt_every = every;
    Decode(tiles, call, "an interrupt every " + std::to_string(every) + " instructions");
  }
}

TEST_P(Z80RoutineTest, NoTilesWritesNothingAndKeepsDE) {
  Call call;
  call.stream = {0xFF, 0xFF};
  const Outcome out = Run(call);
  CheckCall(out, call, 0, "no tiles");
  EXPECT_EQ(std::count(out.written.begin(), out.written.end(), true), 0);
}

// Tile counts that take every part of a 16-bit count, up to the largest
// that fits: the destination ends at FFFFh and DE comes back as 0000h.
TEST_P(Z80RoutineTest, EveryTileCountUpToTheLargestThatFits) {
  constexpr uint16_t kHighDest = 0x9000;
  const std::vector<Tile> tiles = MixedTiles(720, 8);  // 3600
  for (size_t count : {1, 255, 256, 257, 0x1FF, (0x10000 - kHighDest) / 8}) {
    ASSERT_LE(count, tiles.size());
    Call call;
    call.dest = kHighDest;
    call.stream_at = 0x0100;
    Decode(std::span(tiles).first(count), call, std::to_string(count) + " tiles");
  }
}

TEST_P(Z80RoutineTest, StreamEndingAtTheTopOfMemoryIsReadToItsLastByte) {
  std::mt19937 random(99);
  for (int c = 0; c < kTileClassCount; ++c) {
    const std::vector<Tile> tiles = RandomTiles(static_cast<TileClass>(c), 20, random);
    Call call;
    call.stream = Encode(tiles);
    call.stream_at = static_cast<uint16_t>(0x10000 - call.stream.size());
    Decode(tiles, call, std::string(kClassNames[c]) + " at the top");
  }
}

// Any bytes are a stream: each tile's code ends where its own bits say. The
// routines decode them as the code reads, write exactly 8 bytes a tile and
// read exactly the bytes those tiles' codes take, never more than 91 bits a
// tile (a 2-sim header, two references and eight "0"+row codes).
TEST_P(Z80RoutineTest, ArbitraryBytesDecodeAsTheCodeReads) {
  std::mt19937 random(77);
  for (int round = 0; round < 40; ++round) {
    const uint16_t count = static_cast<uint16_t>(1 + random() % 300);
    Call call;
    call.count = count;
    call.stream.resize(size_t{12} * count);  // more than enough
    for (uint8_t& byte : call.stream) byte = static_cast<uint8_t>(random());
    if (round % 2) {
      // Mostly codes that name rows (2-sim and 4-sim headers, solid and
      // reference codes): the branches that random bytes take least.
      for (uint8_t& byte : call.stream) byte |= static_cast<uint8_t>(random() | random());
    }
    const std::string bits = testing::TextOfBytes(call.stream);
    size_t position = 0;
    std::vector<Tile> expected;
    for (int t = 0; t < count; ++t) {
      const std::optional<testing::ReferenceTile> tile = testing::ReferenceDecode(bits, position);
      ASSERT_TRUE(tile);
      expected.push_back(tile->tile);
    }
    const size_t bytes_needed = (position + 7) / 8;
    ASSERT_LE(bytes_needed, (size_t{count} * kLongestCodeBits + 7) / 8);
    const Outcome out = Run(call);
    const std::string what = "round " + std::to_string(round);
    CheckCall(out, call, bytes_needed, what);
    for (size_t t = 0; t < count; ++t) {
      if (out.TileAt(static_cast<uint16_t>(call.dest + 8 * t)) != expected[t]) {
        ADD_FAILURE() << what << ": tile " << t << " differs";
        break;
      }
    }
    EXPECT_TRUE(out.read[(call.stream_at + bytes_needed - 1) & 0xFFFF]) << what;
  }
}

// A 0-sim tile whose rows after the first are all "0"+row: from its second
// row on it reads 9 bits a row.
Tile SolidThenLiterals(std::mt19937& random) {
  Tile tile;
  tile[0] = random() % 2 ? 0xFF : 0x00;
  for (size_t r = 1; r < 8; ++r) tile[r] = static_cast<TileRow>(0x11 * r + 0x80);
  return tile;
}

// The packed bytes at the end of the destination, ending the stated margin
// past it: no tile the compressor writes takes more than 67 bits, 3 more
// than it writes, and the worst streams for this are raw tiles, with a
// 0-sim tile of "0"+row codes among them.
TEST_P(Z80RoutineTest, DecodingInPlaceWithTheStatedMarginIsSafe) {
  std::mt19937 random(21);
  for (int pattern = 0; pattern < 5; ++pattern) {
    for (size_t count : {1, 2, 3, 5, 8, 9, 16, 40, 301}) {
      std::vector<Tile> tiles = RandomTiles(kRaw, static_cast<int>(count), random);
      if (pattern == 1) tiles.front() = SolidThenLiterals(random);
      if (pattern == 2) tiles.back() = SolidThenLiterals(random);
      if (pattern == 3) {
        for (size_t t = 0; t < count; t += 2) tiles[t] = SolidThenLiterals(random);
      }
      if (pattern == 4) tiles = MixedTiles(static_cast<int>(count), static_cast<uint32_t>(count));
      tiles.resize(count);
      Call call;
      call.stream = Encode(tiles);
      call.dest = 0x1000;
      const size_t margin = (3 * count + 7) / 8 + 2;
      call.stream_at = static_cast<uint16_t>(call.dest + 8 * count + margin - call.stream.size());
      Decode(tiles, call,
             "pattern " + std::to_string(pattern) + ", " + std::to_string(count) + " tiles in place");
    }
  }
}

// Flush with the end of the destination, raw tiles overtake their own bits.
TEST_P(Z80RoutineTest, DecodingInPlaceWithoutTheMarginLosesRawTiles) {
  std::mt19937 random(22);
  const std::vector<Tile> tiles = RandomTiles(kRaw, 40, random);
  Call call;
  call.stream = Encode(tiles);
  call.count = static_cast<uint16_t>(tiles.size());
  call.dest = 0x1000;
  call.stream_at = static_cast<uint16_t>(call.dest + 8 * tiles.size() - call.stream.size());
  const Outcome out = Run(call);
  ASSERT_TRUE(out.returned);
  bool all_right = true;
  for (size_t t = 0; t < tiles.size(); ++t)
    all_right &= out.TileAt(static_cast<uint16_t>(call.dest + 8 * t)) == tiles[t];
  EXPECT_FALSE(all_right);
}

INSTANTIATE_TEST_SUITE_P(Routines, Z80RoutineTest, ::testing::Values(kSmall, kFast),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ DecodeTileAt

// What the Z80 document states for DecodeTileAt, and the test fails past:
// its bytes beyond DecodeTilesFast's (which it decodes with), and the true
// worst T-states of a call for K = 1 and K = 8 (z80_bounds_test builds the
// streams that reach them).
constexpr size_t kTileAtExtraBytes = 451;
constexpr int64_t kTileAtWorstK1 = 2589;
constexpr int64_t kTileAtWorstK8 = 7988;

constexpr uint16_t kIndexAt = 0x4000;
constexpr uint16_t kTileAtDest = 0x0200;

// The streams the figures are measured on, each at every bit phase: the
// corpus, and random tiles (of every class alike, and as RandomTile draws
// them).
struct StreamSet {
  std::string name;
  std::vector<IndexedStream> streams;
};

std::vector<StreamSet> MeasuredStreams() {
  auto at_every_phase = [](StreamSet& set, const std::string& name, const std::vector<Tile>& tiles) {
    for (int phase = 0; phase < 8; ++phase) {
      set.streams.push_back(
          StreamOfTiles(name + " at phase " + std::to_string(phase), AfterBlanks(tiles, phase)));
    }
  };
  StreamSet corpus{"corpus", {}}, random_set{"random", {}};
  for (const CorpusFile& file : CorpusFiles()) at_every_phase(corpus, file.name, file.tiles);
  at_every_phase(random_set, "mixed classes", MixedTiles(40, 31));
  std::mt19937 random(32);
  std::vector<Tile> tiles(200);
  for (Tile& tile : tiles) tile = RandomTile(random);
  at_every_phase(random_set, "random tiles", tiles);
  return {corpus, random_set};
}

class DecodeTileAtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    routine_ = z80::LoadBinary(Z80_TILE_AT_BINARY);
    fast_bytes_ = z80::LoadBinary(Z80_FAST_BINARY).size();
    ASSERT_FALSE(routine_.empty()) << Z80_TILE_AT_BINARY;
  }

  // Memory as every call finds it: the pattern, the routines, the return
  // HALT, the interrupt handler, the stream and the index.
  void Place(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& index) {
    std::vector<uint8_t>& memory = machine_.memory();
    for (size_t a = 0; a < memory.size(); ++a) memory[a] = Pattern(a);
    machine_.Load(kOrigin, routine_);
    memory[kReturnAddress] = 0x76;
    machine_.Load(kHandlerAddress, {std::begin(kHandler), std::end(kHandler)});
    machine_.Load(kDefaultStream, stream);
    machine_.Load(kIndexAt, index);
    before_ = memory;
  }

  struct Result {
    bool returned;
    Tile tile;
    uint16_t de, sp, iy;
    std::array<uint16_t, 4> alternate;
    int64_t tstates;
  };

  Result Call(uint16_t number, int interrupt_every = 0) {
    std::vector<uint8_t>& memory = machine_.memory();
    memory[kStackTop] = kReturnAddress & 0xFF;
    memory[kStackTop + 1] = kReturnAddress >> 8;
    Registers start;
    start.pc = kOrigin;
    start.sp = kStackTop;
    start.hl = kDefaultStream;
    start.ix = kIndexAt;
    start.bc = number;
    start.de = kTileAtDest;
    start.iy = kIY;
    start.alternate.fill(kAlternate);
    Result out{};
    out.returned =
        machine_.Run(start, kReturnAddress, interrupt_every > 0 ? 20'000'000 : 200'000, interrupt_every);
    for (size_t r = 0; r < 8; ++r) out.tile[r] = memory[kTileAtDest + r];
    out.de = machine_.Get(regDE);
    out.sp = machine_.Get(regSP);
    out.iy = machine_.Get(regIY);
    out.alternate = {machine_.Get(regAF_), machine_.Get(regBC_), machine_.Get(regDE_), machine_.Get(regHL_)};
    out.tstates = machine_.tstates();
    return out;
  }

  void CheckRegisters(const Result& out, const std::string& what) {
    ASSERT_TRUE(out.returned) << what;
    EXPECT_EQ(out.de, kTileAtDest + 8) << what;
    EXPECT_EQ(out.sp, kStackTop + 2) << what;
    EXPECT_EQ(out.iy, kIY) << what;
    for (uint16_t value : out.alternate) EXPECT_EQ(value, kAlternate) << what;
  }

  // The call wrote the 8 bytes and its stack alone, and read nothing but
  // the index's first byte and the entry of the tile's block, the stream's
  // bytes up to `stream_end` (exclusive), itself and its stack.
  void CheckMemory(uint16_t entry, size_t stream_end, const std::string& what) {
    const std::vector<bool>& read = machine_.read();
    const std::vector<bool>& written = machine_.written();
    int stray = 0;
    for (size_t a = 0; a < 65536 && stray < 3; ++a) {
      const bool stack = a < kStackTop + 2 && a >= kStackTop - kStackAllowed;
      const bool dest = a >= kTileAtDest && a < kTileAtDest + 8;
      if (!stack && !dest && (written[a] || machine_.memory()[a] != before_[a])) {
        ++stray, ADD_FAILURE() << what << ": memory at " << a << " was written";
      }
      const bool code = a >= kOrigin && a < kOrigin + routine_.size();
      const bool index = a == kIndexAt || a == entry || a == static_cast<size_t>(entry + 1);
      const bool stream = a >= kDefaultStream && a < kDefaultStream + stream_end;
      if (read[a] && !stack && !code && !index && !stream) {
        ++stray, ADD_FAILURE() << what << ": memory at " << a << " was read";
      }
    }
  }

  static int StackUsed(const std::vector<bool>& written) {
    int used = 0;
    for (int below = 1; below <= kStackAllowed; ++below) {
      if (written[kStackTop - below]) used = below;
    }
    return used;
  }

  std::vector<uint8_t> routine_;
  size_t fast_bytes_ = 0;
  Machine machine_;
  std::vector<uint8_t> before_;
};

TEST_F(DecodeTileAtTest, FitsInItsStatedBytesBeyondDecodeTilesFast) {
  const size_t extra = routine_.size() - fast_bytes_;
  std::cout << "DecodeTileAt: " << extra << " bytes beyond DecodeTilesFast\n";
  EXPECT_LE(extra, kTileAtExtraBytes) << "update the Z80 document's figure too";
}

// Every tile at every K is the tile decoding from the start gives; the
// figures are the worst cost of one call over every tile of each set, and
// the mean over all.
TEST_F(DecodeTileAtTest, EveryTileComesBackAtEveryKWithinItsTargets) {
  const std::vector<StreamSet> sets = MeasuredStreams();
  for (int log2 = 0; log2 <= kLargestIndexSpacingLog2; ++log2) {
    const int k = 1 << log2;
    int64_t worst = 0, total = 0, calls = 0;
    std::string worst_by_set;
    for (const StreamSet& set : sets) {
      int64_t set_worst = 0;
      for (const IndexedStream& s : set.streams) {
        Place(s.stream, IndexOf(s, log2));
        for (size_t t = 0; t < s.tiles.size(); ++t) {
          const std::string what = s.name + ", K = " + std::to_string(k) + ", tile " + std::to_string(t);
          const Result out = Call(static_cast<uint16_t>(t));
          CheckRegisters(out, what);
          if (out.tile != s.tiles[t]) {
            ADD_FAILURE() << what << " differs (class " << kClassNames[ClassOf(s.tiles[t])] << ")";
            return;
          }
          set_worst = std::max(set_worst, out.tstates);
          total += out.tstates;
          ++calls;
        }
      }
      worst = std::max(worst, set_worst);
      worst_by_set += ", " + set.name + " " + std::to_string(set_worst);
    }
    std::cout << "DecodeTileAt, K = " << k << ": index " << 2.0 / k << " bytes a tile; at most " << worst
              << " T-states a call (" << worst_by_set.substr(2) << "), " << total / calls
              << " on average, over " << calls << " calls\n";
    if (k == 1) {
      EXPECT_LE(worst, kTileAtWorstK1) << "update the Z80 document's figure too";
    }
    if (k == 8) {
      EXPECT_LE(worst, kTileAtWorstK8) << "update the Z80 document's figure too";
    }
  }
}

// Any bytes are codes: whatever tiles they read as, each comes back alone.
TEST_F(DecodeTileAtTest, TilesOfArbitraryBytesComeBackAtEveryK) {
  std::mt19937 random(41);
  for (int round = 0; round < 6; ++round) {
    std::vector<uint8_t> bytes(size_t{12} * 400);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    if (round % 2) {
      for (uint8_t& byte : bytes) byte |= static_cast<uint8_t>(random() | random());
    }
    const IndexedStream s = StreamOfBytes("round " + std::to_string(round), bytes, 400);
    ASSERT_EQ(s.tiles.size(), 400u);
    for (int log2 = 0; log2 <= kLargestIndexSpacingLog2; ++log2) {
      Place(s.stream, IndexOf(s, log2));
      for (size_t t = 0; t < s.tiles.size(); ++t) {
        const std::string what =
            s.name + ", K = " + std::to_string(1 << log2) + ", tile " + std::to_string(t);
        const Result out = Call(static_cast<uint16_t>(t));
        CheckRegisters(out, what);
        if (out.tile != s.tiles[t]) {
          ADD_FAILURE() << what << " differs";
          return;
        }
      }
    }
  }
}

// What a call touches: the entry of its block and the codes up to its own
// end, with interrupts coming or not.
TEST_F(DecodeTileAtTest, ReadsTheEntryAndTheCodesUpToItsTileAndWritesOnlyTheTile) {
  const IndexedStream s = StreamOfTiles("mixed", MixedTiles(12, 42));
  int stack = 0;
  for (int log2 : {0, 3, 7}) {
    Place(s.stream, IndexOf(s, log2));
    for (size_t t = 0; t < s.tiles.size(); ++t) {
      for (int every : {0, 5, 23}) {
        const std::string what = "K = " + std::to_string(1 << log2) + ", tile " + std::to_string(t) +
                                 ", an interrupt every " + std::to_string(every) + " instructions";
        const Result out = Call(static_cast<uint16_t>(t), every);
        CheckRegisters(out, what);
        EXPECT_EQ(out.tile, s.tiles[t]) << what;
        const auto entry = static_cast<uint16_t>(kIndexAt + 1 + 2 * (t >> log2));
        CheckMemory(entry, (s.starts[t + 1] + 7) / 8, what);
        if (every == 0) stack = std::max(stack, StackUsed(machine_.written()));
      }
    }
  }
  std::cout << "DecodeTileAt: " << stack << " bytes of stack\n";
  EXPECT_LE(stack, 12) << "update the routine's comment too";
}

// Numbers past the last tile are not refused: in the last block the call
// goes on through the bits after the stream, past it the two bytes after
// the index are the entry; either way it writes the 8 bytes alone.
TEST_F(DecodeTileAtTest, NumbersPastTheLastTileReadOnWhatFollows) {
  const std::vector<Tile> tiles = MixedTiles(4, 43);  // 20 tiles
  const IndexedStream s = StreamOfTiles("mixed", tiles);
  const int log2 = 3;
  const std::vector<uint8_t> index = IndexOf(s, log2);
  Place(s.stream, index);
  // What follows the stream in memory, read on as codes from its blocks.
  std::vector<uint8_t> after(before_.begin() + kDefaultStream, before_.begin() + kDefaultStream + 0x2800);
  for (uint16_t number : {20, 23, 24, 40, 300}) {
    const size_t block = number >> log2;
    const size_t entry = kIndexAt + 1 + 2 * block;
    const size_t first_bit = before_[entry] | before_[entry + 1] << 8;
    const std::string bits = testing::TextOfBytes(after);
    size_t position = first_bit;
    std::optional<testing::ReferenceTile> tile;
    for (size_t t = block << log2; t <= number; ++t) tile = testing::ReferenceDecode(bits, position);
    ASSERT_TRUE(tile);
    const std::string what = "tile " + std::to_string(number) + " of 20";
    const Result out = Call(number);
    CheckRegisters(out, what);
    EXPECT_EQ(out.tile, tile->tile) << what;
    CheckMemory(static_cast<uint16_t>(entry), (position + 7) / 8, what);
  }
}

}  // namespace
}  // namespace quillo
