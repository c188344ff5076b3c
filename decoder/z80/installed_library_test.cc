// The header and the SDCC library as a user gets them: `cmake --install`
// into a folder of its own puts include/quillo_tiles.h and
// lib/quillo_tiles.lib there; the header compiles with gcc (as C and as
// C++), and a C program that calls every entry point compiles with
// `sdcc -mz80 -I PREFIX/include` and links with `-L PREFIX/lib -l
// quillo_tiles.lib`, with no Python step. The art is packed as C projects
// take it, `-o tiles.c --header tiles.h`, and two of the program's files
// include the header: they link with SDCC, and with gcc. Run in the
// emulator, the program must unpack the art with each entry point, and
// each entry, called as SDCC's code calls it, must take its arguments off
// the stack and keep IX and IY.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/z80/z80_machine.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;

// Calls each entry point once, and keeps what each returns.
constexpr const char* kMain = R"(#include <quillo_tiles.h>
#include "tiles.h"

#define BYTES (tiles_TILES * 8)
unsigned char small_tiles[BYTES], fast_tiles[BYTES], at_tiles[BYTES], at_small_tiles[BYTES];
unsigned char or_tiles[BYTES], xor_tiles[BYTES], xor_twice[BYTES];
void *ends[9];
void *decode_from(void);
#define SCREEN ((unsigned char *)0xC000)

void main(void) {
  unsigned i;
  for (i = 0; i < BYTES; ++i) or_tiles[i] = xor_tiles[i] = xor_twice[i] = (unsigned char)(i * 7 + 1);
  ends[0] = decode_tiles(tiles, small_tiles, tiles_TILES);
  ends[1] = decode_tiles_fast(tiles, fast_tiles, tiles_TILES);
  for (i = 0; i < tiles_TILES; ++i) ends[2] = decode_tile_at(tiles, tiles_INDEX, i, at_tiles + 8 * i);
  for (i = 0; i < tiles_TILES; ++i) ends[3] = decode_tile_at_small(tiles, tiles_INDEX, i, at_small_tiles + 8 * i);
  ends[4] = decode_from();
  ends[5] = decode_tiles_zx(tiles, SCREEN, tiles_TILES);
  ends[6] = decode_tiles_to_port(tiles, 0x98, tiles_TILES);
  ends[7] = decode_tiles_or(tiles, or_tiles, tiles_TILES);
  decode_tiles_xor(tiles, xor_tiles, tiles_TILES);
  decode_tiles_xor(tiles, xor_twice, tiles_TILES);
  ends[8] = decode_tiles_xor(tiles, xor_twice, tiles_TILES);
}
)";

// The program's second file, which takes the header in too (twice: its
// guard holds).
constexpr const char* kOther = R"(#include <quillo_tiles.h>
#include "tiles.h"
#include "tiles.h"

unsigned char from_tiles[5 * 8];
const unsigned int packed_size = tiles_SIZE, index_size = tiles_INDEX_SIZE;

void *decode_from(void) { return decode_tiles_from(tiles, tiles_INDEX, 3, 5, from_tiles); }
)";

testing::Result RunIn(const std::filesystem::path& dir, const std::string& program,
                      std::vector<std::string> args) {
  return testing::RunProcess({.program = program, .args = std::move(args), .dir = dir});
}

// "_name" and its address, from the linker's map ("  ADDRESS  _name  module"
// lines).
std::map<std::string, uint16_t> MapSymbols(const std::string& map) {
  std::map<std::string, uint16_t> symbols;
  std::istringstream lines(map);
  for (std::string text; std::getline(lines, text);) {
    std::istringstream fields(text);
    std::string address, name;
    if (!(fields >> address >> name) || address.size() != 8 || name.size() < 2 || name[0] != '_') continue;
    if (address.find_first_not_of("0123456789ABCDEF") != std::string::npos) continue;
    symbols[name.substr(1)] = static_cast<uint16_t>(std::stoul(address, nullptr, 16));
  }
  return symbols;
}

class InstalledLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    built_ = new Built;
    Built& b = *built_;
    const testing::Result install =
        RunIn(b.dir.path(), "cmake", {"--install", QUILLO_BINARY_DIR, "--prefix", b.Prefix()});
    b.log = install.output + install.errors;
    if (install.status != 0) return;
    std::filesystem::copy_file(QUILLO_SOURCE_DIR "/examples/c-unpack/crt0.s", b.dir.File("crt0.s"));
    testing::WriteFile(b.dir.File("main.c"), kMain);
    testing::WriteFile(b.dir.File("other.c"), kOther);
    const std::vector<std::vector<std::string>> steps = {
        {QUILLO_QUILLO_BINARY, "pack", "-q", "--syntax", "c", "--label", "tiles", "--index=4", "-o",
         "tiles.c", "--header", "tiles.h", std::string(QUILLO_SOURCE_DIR) + "/examples/tiles.bin"},
        {"sdasz80", "-o", "crt0.rel", "crt0.s"},
        {"sdcc", "-mz80", "-I", b.Prefix() + "/include", "-c", "-o", "main.rel", "main.c"},
        {"sdcc", "-mz80", "-I", b.Prefix() + "/include", "-c", "-o", "other.rel", "other.c"},
        {"sdcc", "-mz80", "-c", "-o", "tiles.rel", "tiles.c"},
        {"sdcc", "-mz80", "--no-std-crt0", "--code-loc", "0x0100", "--data-loc", "0x8000", "-o",
         "program.ihx", "crt0.rel", "main.rel", "other.rel", "tiles.rel", "-L", b.Prefix() + "/lib", "-l",
         "quillo_tiles.lib"},
        {"makebin", "-p", "program.ihx", "program.bin"}};
    for (const std::vector<std::string>& step : steps) {
      const testing::Result r = RunIn(b.dir.path(), step[0], {step.begin() + 1, step.end()});
      b.log += step[0] + ": " + r.output + r.errors;
      if (r.status != 0) return;
    }
    b.ok = true;
  }
  static void TearDownTestSuite() { delete built_; }

  struct Built {
    testing::ScopedTempDir dir;
    std::string Prefix() const { return (dir.path() / "prefix").string(); }
    std::string log;
    bool ok = false;
  };
  static Built* built_;
};
InstalledLibraryTest::Built* InstalledLibraryTest::built_ = nullptr;

TEST_F(InstalledLibraryTest, InstallPutsTheHeaderAndTheLibraryWhereSdccLooks) {
  ASSERT_TRUE(built_->ok) << built_->log;
  EXPECT_TRUE(std::filesystem::exists(built_->Prefix() + "/include/quillo_tiles.h"));
  EXPECT_TRUE(std::filesystem::exists(built_->Prefix() + "/lib/quillo_tiles.lib"));
  EXPECT_EQ(built_->log.find("python"), std::string::npos) << "a Python step";
}

TEST_F(InstalledLibraryTest, TheHeaderCompilesWithGccAsCAndAsCxx) {
  ASSERT_TRUE(built_->ok) << built_->log;
  const std::string header = built_->Prefix() + "/include/quillo_tiles.h";
  for (const std::vector<std::string>& call :
       {std::vector<std::string>{"gcc", "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror",
                                 "-fsyntax-only", "-x", "c", header},
        std::vector<std::string>{"g++", "-std=c++20", "-Wall", "-Wextra", "-Werror", "-fsyntax-only", "-x",
                                 "c++", header}}) {
    const testing::Result r = RunIn(built_->dir.path(), call[0], {call.begin() + 1, call.end()});
    EXPECT_EQ(r.status, 0) << call[0] << ": " << r.output << r.errors;
  }
}

TEST_F(InstalledLibraryTest, AProgramLinkedAgainstItUnpacksTheArtWithEachEntryPoint) {
  ASSERT_TRUE(built_->ok) << built_->log;
  const std::vector<uint8_t> program = z80::LoadBinary(built_->dir.path() / "program.bin");
  const auto symbols = MapSymbols(ReadFile(built_->dir.File("program.map")));
  const std::string art = ReadFile(QUILLO_SOURCE_DIR "/examples/tiles.bin");
  const size_t bytes = art.size();
  z80::Machine machine;
  machine.Load(0, program);
  ASSERT_TRUE(machine.Run({}, z80::Machine::kHalt, 20'000'000));
  const std::vector<uint8_t>& memory = machine.memory();
  auto at = [&](const std::string& name, size_t i = 0) { return memory[symbols.at(name) + i]; };
  for (const char* buffer : {"small_tiles", "fast_tiles", "at_tiles", "at_small_tiles"}) {
    for (size_t i = 0; i < bytes; ++i)
      ASSERT_EQ(at(buffer, i), static_cast<uint8_t>(art[i])) << buffer << " " << i;
  }
  for (size_t i = 0; i < 40; ++i) ASSERT_EQ(at("from_tiles", i), static_cast<uint8_t>(art[24 + i])) << i;
  for (size_t i = 0; i < bytes; ++i) {
    const auto back = static_cast<uint8_t>(i * 7 + 1), row = static_cast<uint8_t>(art[i]);
    ASSERT_EQ(at("or_tiles", i), back | row) << i;
    ASSERT_EQ(at("xor_tiles", i), back ^ row) << i;
    ASSERT_EQ(at("xor_twice", i), back) << i;
    ASSERT_EQ(memory[0xC000 + (i % 8) * 256 + i / 8], row) << "the screen's cells, " << i;
  }
  std::vector<uint8_t> sent;
  for (const z80::PortWrite& w : machine.port_writes()) {
    EXPECT_EQ(w.port & 0xFF, 0x98);
    sent.push_back(w.value);
  }
  EXPECT_EQ(std::string(sent.begin(), sent.end()), art);
  // What each returns: where the next tile would go (for the port, the
  // packed byte after the last read).
  const auto end = [&](size_t i) {
    return static_cast<uint16_t>(at("ends", 2 * i) | at("ends", 2 * i + 1) << 8);
  };
  EXPECT_EQ(end(0), symbols.at("small_tiles") + bytes);
  EXPECT_EQ(end(1), symbols.at("fast_tiles") + bytes);
  EXPECT_EQ(end(2), symbols.at("at_tiles") + bytes);
  EXPECT_EQ(end(3), symbols.at("at_small_tiles") + bytes);
  EXPECT_EQ(end(4), symbols.at("from_tiles") + 40);
  EXPECT_EQ(end(5), 0xC000 + bytes / 8);
  EXPECT_EQ(end(7), symbols.at("or_tiles") + bytes);
  EXPECT_EQ(end(8), symbols.at("xor_twice") + bytes);
  EXPECT_GT(end(6), symbols.at("tiles"));
  // The sizes the header gives, as the other file took them.
  const auto word = [&](const std::string& name) { return at(name) | at(name, 1) << 8; };
  EXPECT_EQ(word("packed_size"), symbols.at("tiles_INDEX") - symbols.at("tiles"));
  EXPECT_EQ(word("index_size"), 1 + 2 * ((bytes / 8 + 3) / 4));
}

// The same two files and the data's, compiled for the machine the test
// runs on: gcc links them, strictly, and the arrays and sizes are those
// SDCC's program has.
TEST_F(InstalledLibraryTest, TwoFilesThatIncludeTheHeaderLinkWithGcc) {
  ASSERT_TRUE(built_->ok) << built_->log;
  const testing::ScopedTempDir& dir = built_->dir;
  testing::WriteFile(dir.File("host.c"), R"(#include <stdio.h>
#include "tiles.h"
const unsigned char *index_of(void);
int main(void) {
  printf("%d %d %d\n", tiles_TILES, tiles_SIZE, tiles_INDEX_SIZE);
  fwrite(tiles, 1, tiles_SIZE, stdout);
  fwrite(index_of(), 1, tiles_INDEX_SIZE, stdout);
  return 0;
}
)");
  testing::WriteFile(dir.File("host_other.c"), R"(#include "tiles.h"
#include "tiles.h"
const unsigned char *index_of(void);
const unsigned char *index_of(void) { return tiles_INDEX; }
)");
  const testing::Result linked =
      RunIn(dir.path(), "gcc",
            {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-Wmissing-declarations", "-o", "host",
             "host.c", "host_other.c", "tiles.c"});
  ASSERT_EQ(linked.status, 0) << linked.output << linked.errors;
  const testing::Result ran = RunIn(dir.path(), dir.File("host"), {});
  ASSERT_EQ(ran.status, 0) << ran.errors;
  const std::vector<uint8_t> program = z80::LoadBinary(dir.path() / "program.bin");
  const auto symbols = MapSymbols(ReadFile(dir.File("program.map")));
  const auto bytes_at = [&](const std::string& name, size_t size) {
    return std::string(reinterpret_cast<const char*>(program.data()) + symbols.at(name), size);
  };
  const size_t packed = symbols.at("tiles_INDEX") - symbols.at("tiles");
  const size_t index = 1 + 2 * ((18 + 3) / 4);
  EXPECT_EQ(ran.output, "18 " + std::to_string(packed) + " " + std::to_string(index) + "\n" +
                            bytes_at("tiles", packed) + bytes_at("tiles_INDEX", index));
}

// A call as SDCC's code makes it: the first two arguments in HL and DE,
// the rest pushed last first, then the return address; the callee takes
// them off and keeps IX and IY.
TEST_F(InstalledLibraryTest, EachEntryTakesSdccsCallAndKeepsWhatItsCallerKeeps) {
  ASSERT_TRUE(built_->ok) << built_->log;
  const std::vector<uint8_t> program = z80::LoadBinary(built_->dir.path() / "program.bin");
  const auto symbols = MapSymbols(ReadFile(built_->dir.File("program.map")));
  constexpr uint16_t kReturn = 0xF000, kStack = 0xEFF0, kDest = 0xC000, kCanary = 0xBEEF;
  struct Case {
    const char* entry;
    std::vector<uint16_t> stacked;  // after the return address
    bool second_is_index;           // DE the index, else the destination (or the port)
  };
  for (const Case& call :
       {Case{"decode_tiles", {3}, false}, Case{"decode_tiles_fast", {3}, false},
        Case{"decode_tile_at", {2, kDest}, true}, Case{"decode_tile_at_small", {2, kDest}, true},
        Case{"decode_tiles_from", {2, 3, kDest}, true}, Case{"decode_tiles_zx", {3}, false},
        Case{"decode_tiles_to_port", {3}, false}, Case{"decode_tiles_or", {3}, false},
        Case{"decode_tiles_xor", {3}, false}}) {
    SCOPED_TRACE(call.entry);
    z80::Machine machine;
    machine.Load(0, program);
    std::vector<uint8_t>& memory = machine.memory();
    memory[kReturn] = 0x76;  // halt
    const auto put_word = [&](size_t at, uint16_t value) {
      memory[at] = value & 0xFF;
      memory[at + 1] = value >> 8;
    };
    put_word(kStack, kReturn);
    for (size_t i = 0; i < call.stacked.size(); ++i) put_word(kStack + 2 + 2 * i, call.stacked[i]);
    const size_t above = kStack + 2 + 2 * call.stacked.size();
    put_word(above, kCanary);
    const uint16_t second = call.second_is_index                                ? symbols.at("tiles_INDEX")
                            : std::string(call.entry) == "decode_tiles_to_port" ? uint16_t{0x98}
                                                                                : kDest;
    ASSERT_TRUE(machine.Run({.pc = symbols.at(call.entry),
                             .sp = kStack,
                             .de = second,
                             .hl = symbols.at("tiles"),
                             .ix = 0x1357,
                             .iy = 0x2468},
                            kReturn, 1'000'000));
    EXPECT_EQ(machine.Get(regSP), above) << "arguments left on the stack, or more taken";
    EXPECT_EQ(machine.Get(regIX), 0x1357);
    EXPECT_EQ(machine.Get(regIY), 0x2468);
    EXPECT_EQ(memory[above] | memory[above + 1] << 8, kCanary);
  }
}

}  // namespace
}  // namespace quillo
