// The routines called from C (quillo_tiles.h). Each routine's sdasz80 form,
// made from its one source at build time, is linked where the GNU as build
// is and must give the same bytes. The examples/c-unpack program, built by
// its Makefile with SDCC as a user builds it, runs in the emulator and must
// unpack the art with each routine; and each C entry is called as SDCC's
// code calls it, to check the glue keeps what SDCC's callers rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "decoder/z80/example_build.h"
#include "decoder/z80/z80_machine.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;
using z80::Machine;

struct SdasForm {
  const char* name;
  const char* gnu_binary;  // linked at Z80_ROUTINE_ORIGIN, from 0 on
  const char* sdas_image;  // all 64 KiB up to its last byte
};

void PrintTo(const SdasForm& form, std::ostream* out) { *out << form.name; }

class SdasFormTest : public ::testing::TestWithParam<SdasForm> {};

TEST_P(SdasFormTest, AssemblesToTheBytesOfTheOneSource) {
  const std::vector<uint8_t> gnu = z80::LoadBinary(GetParam().gnu_binary);
  const std::vector<uint8_t> sdas = z80::LoadBinary(GetParam().sdas_image);
  ASSERT_FALSE(gnu.empty());
  ASSERT_EQ(sdas.size(), Z80_ROUTINE_ORIGIN + gnu.size());
  const std::vector<uint8_t> below(sdas.begin(), sdas.begin() + Z80_ROUTINE_ORIGIN);
  // makebin fills what nothing was linked to with FFh.
  EXPECT_EQ(below, std::vector<uint8_t>(Z80_ROUTINE_ORIGIN, 0xFF)) << "sdasz80 put bytes below the routine";
  const std::vector<uint8_t> routine(sdas.begin() + Z80_ROUTINE_ORIGIN, sdas.end());
  EXPECT_EQ(routine, gnu);
}

// The images built from a routine's file name.
#define IMAGE_PAIR(name, file) \
  SdasForm { name, Z80_IMAGE_DIR "/" file ".bin", Z80_IMAGE_DIR "/" file ".sdas.bin" }
INSTANTIATE_TEST_SUITE_P(Routines, SdasFormTest,
                         ::testing::Values(SdasForm{"DecodeTiles", Z80_SMALL_BINARY, Z80_SMALL_SDAS_IMAGE},
                                           SdasForm{"DecodeTilesFast", Z80_FAST_BINARY, Z80_FAST_SDAS_IMAGE},
                                           SdasForm{"DecodeTileAt", Z80_TILE_AT_BINARY,
                                                    Z80_TILE_AT_SDAS_IMAGE},
                                           IMAGE_PAIR("DecodeTileAtSmall", "decode_tile_at_small"),
                                           IMAGE_PAIR("DecodeTilesFrom", "decode_tiles_from"),
                                           IMAGE_PAIR("DecodeTilesZX", "decode_tiles_zx"),
                                           IMAGE_PAIR("DecodeTilesToPort", "decode_tiles_to_port"),
                                           IMAGE_PAIR("DecodeTilesOr", "decode_tiles_or"),
                                           IMAGE_PAIR("DecodeTilesXor", "decode_tiles_xor")),
                         [](const auto& info) { return std::string(info.param.name); });

// A line the converter has no spelling for stops it, naming the line, and
// no output is left to be assembled as if whole.
TEST(SdasFormConversionTest, RefusesWhatItCannotSpellAndWritesNothing) {
  struct Case {
    const char* source;
    const char* message;
  };
  for (const Case& refused : {Case{"Entry:\n ld a,$\n", "source.asm:2: no sdasz80 spelling for $"},
                              Case{"Entry:\n ld a,%101\n", "source.asm:2: no sdasz80 spelling for %101"},
                              Case{"Entry: nop\n", "source.asm:1: an instruction beside a label"},
                              Case{"Entry:\n .db 1\n", "source.asm:2: directive .db"},
                              Case{" nop\nEntry\n", "source.asm:2: not a label: Entry"}}) {
    SCOPED_TRACE(refused.source);
    testing::ScopedTempDir dir;
    testing::WriteFile(dir.File("source.asm"), refused.source);
    const testing::Result run = testing::RunProcess(
        {.program = QUILLO_PYTHON3,
         .args = {QUILLO_SOURCE_DIR "/decoder/z80/sdas_form.py", dir.File("source.asm"), dir.File("out.s")}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, std::string(refused.message) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.s")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.s.part")));
  }
}

// The example, made once for all the tests below.
const z80::ExampleBuild& Example() {
  static const z80::ExampleBuild built("c-unpack", {{"QUILLO", QUILLO_QUILLO_BINARY}});
  return built;
}

class CUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Example().status, 0) << Example().log;
    ASSERT_FALSE(program_.empty());
    for (const char* name : {"tiles", "tiles_INDEX", "small_tiles", "fast_tiles", "at_tiles", "decode_tiles",
                             "decode_tiles_fast", "decode_tile_at"})
      ASSERT_TRUE(symbols_.count(name)) << name << " is not in c-unpack.sym\n" << Example().log;
    ASSERT_EQ(art_.size() % 8, 0u);
  }

  const std::vector<uint8_t> program_ = z80::LoadBinary(Example().Out("c-unpack.bin"));
  const std::map<std::string, uint16_t> symbols_ =
      z80::Symbols(ReadFile(Example().Out("c-unpack.sym").string()));
  const std::string art_ = ReadFile(QUILLO_SOURCE_DIR "/examples/tiles.bin");
};

TEST_F(CUnpackTest, TheProgramUnpacksTheArtWithEachRoutine) {
  Machine machine;
  machine.Load(0, program_);
  ASSERT_TRUE(machine.Run({}, Machine::kHalt, 10'000'000));
  for (const char* buffer : {"small_tiles", "fast_tiles", "at_tiles"}) {
    const auto begin = machine.memory().begin() + symbols_.at(buffer);
    EXPECT_EQ(std::string(begin, begin + static_cast<std::ptrdiff_t>(art_.size())), art_) << buffer;
  }
}

// A call as SDCC's code makes it: the first two pointers in HL and DE, the
// rest pushed last first, then the return address. The callee must take its
// arguments off the stack and keep IX (SDCC's frame) and IY.
TEST_F(CUnpackTest, EachEntryTakesSdccsCallAndKeepsWhatItsCallerKeeps) {
  constexpr uint16_t kReturn = 0xF000, kStack = 0xEFF0, kDest = 0xA000;
  constexpr uint16_t kIx = 0x1357, kIy = 0x2468, kCanary = 0xBEEF;
  const uint16_t all = static_cast<uint16_t>(art_.size() / 8);
  struct Case {
    const char* entry;
    uint16_t number;  // the count, or for decode_tile_at the tile
  };
  for (const Case& call : {Case{"decode_tiles", all}, Case{"decode_tiles", 1}, Case{"decode_tiles", 0},
                           Case{"decode_tiles_fast", all}, Case{"decode_tiles_fast", 1},
                           Case{"decode_tiles_fast", 0}, Case{"decode_tile_at", 0}, Case{"decode_tile_at", 6},
                           Case{"decode_tile_at", static_cast<uint16_t>(all - 1)}}) {
    SCOPED_TRACE(std::string(call.entry) + " " + std::to_string(call.number));
    const bool one_tile = std::string(call.entry) == "decode_tile_at";
    Machine machine;
    machine.Load(0, program_);
    std::vector<uint8_t>& memory = machine.memory();
    memory[kReturn] = 0x76;  // halt
    const auto put_word = [&](uint16_t at, uint16_t value) {
      memory[at] = value & 0xFF;
      memory[at + 1] = value >> 8;
    };
    // decode_tile_at(packed, index, tile, dest); the others (packed, dest, count).
    const std::vector<uint16_t> stacked = one_tile ? std::vector<uint16_t>{kReturn, call.number, kDest}
                                                   : std::vector<uint16_t>{kReturn, call.number};
    for (size_t i = 0; i < stacked.size(); ++i) put_word(static_cast<uint16_t>(kStack + 2 * i), stacked[i]);
    const uint16_t above = static_cast<uint16_t>(kStack + 2 * stacked.size());
    put_word(above, kCanary);
    ASSERT_TRUE(machine.Run({.pc = symbols_.at(call.entry),
                             .sp = kStack,
                             .de = one_tile ? symbols_.at("tiles_INDEX") : kDest,
                             .hl = symbols_.at("tiles"),
                             .ix = kIx,
                             .iy = kIy},
                            kReturn, 1'000'000));
    EXPECT_EQ(machine.Get(regSP), above) << "arguments left on the stack, or more taken";
    EXPECT_EQ(machine.Get(regIX), kIx);
    EXPECT_EQ(machine.Get(regIY), kIy);
    EXPECT_EQ(memory[above] | memory[above + 1] << 8, kCanary);
    const size_t bytes = one_tile ? 8 : size_t{call.number} * 8;
    const std::string want = one_tile ? art_.substr(size_t{call.number} * 8, 8) : art_.substr(0, bytes);
    const auto begin = memory.begin() + kDest;
    EXPECT_EQ(std::string(begin, begin + static_cast<std::ptrdiff_t>(bytes)), want);
    EXPECT_EQ(memory[kDest + bytes], 0) << "wrote past the last tile";
  }
}

}  // namespace
}  // namespace quillo
