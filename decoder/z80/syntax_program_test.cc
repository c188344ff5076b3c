// quillo pack's output in each syntax, used the way a user of its assembler
// uses it: packed with --label tiles, included in a small program that calls
// DecodeTilesFast with HL = tiles, BC = tiles_TILES and DE = a buffer,
// assembled with that assembler and run in the emulator; the buffer must
// hold the tiles, the bytes at tiles and tiles_INDEX the packed stream
// and its index, and tiles_END - tiles and tiles_INDEX_END - tiles_INDEX
// their sizes (C's tiles_SIZE and tiles_INDEX_SIZE). Tile source in each syntax assembles to the tiles. The C
// syntax is compiled with gcc (a host program writes the arrays out) and
// with sdcc -mz80 (the array's bytes in the image decode in the emulator
// the same way).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/tile_index.h"
#include "decoder/z80/z80_machine.h"
#include "testing/process_runner.h"
#include "testing/reference_scan.h"
#include "testing/reference_tile_code.h"
#include "testing/temp_dir.h"
#include "tiles/tile_format.h"

namespace quillo {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Clear of the routine that the sdcc test loads at Z80_ROUTINE_ORIGIN.
constexpr uint16_t kBuffer = 0xC000;
constexpr int kIndexSpacing = 4;
// Where the assembled programs keep the words tiles, tiles_TILES, the
// stream's size, tiles_INDEX and the index's size, after their first jump.
constexpr uint16_t kWordsAt = 3;

struct TileSet {
  const char* name;
  std::string path;
  bool binary;
};

std::vector<Tile> TilesOf(const TileSet& set) {
  const std::string bytes = ReadFile(set.path);
  std::vector<TileRow> rows;
  if (set.binary) {
    rows.assign(bytes.begin(), bytes.end());
  } else {
    rows = testing::ReferenceRows(bytes);
  }
  std::vector<Tile> tiles(rows.size() / 8);
  for (size_t i = 0; i < tiles.size() * 8; ++i) tiles[i / 8][i % 8] = rows[i];
  return tiles;
}

std::vector<uint8_t> BytesOfTiles(const std::vector<Tile>& tiles) {
  std::vector<uint8_t> bytes;
  for (const Tile& tile : tiles) bytes.insert(bytes.end(), tile.begin(), tile.end());
  return bytes;
}

testing::Result RunIn(const std::filesystem::path& dir, const std::string& program,
                      const std::vector<std::string>& args) {
  return testing::RunProcess({.program = program, .args = args, .dir = dir});
}

bool Installed(const std::string& program) {
  if (program.empty() || program.ends_with("NOTFOUND")) return false;
  if (program.find('/') != std::string::npos) return std::filesystem::exists(program);
  return RunIn({}, "sh", {"-c", "command -v " + program}).status == 0;
}

// The memory image of an Intel HEX file; empty when it holds no data.
std::vector<uint8_t> IntelHexImage(const std::string& text) {
  std::vector<uint8_t> memory(65536, 0);
  bool any = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != ':') continue;
    std::vector<uint8_t> record;
    for (size_t i = 1; i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); i += 2)
      record.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    if (record.size() < 5 || record[3] != 0) continue;
    const unsigned address = record[1] << 8 | record[2];
    for (size_t i = 0; i < record[0] && 4 + i < record.size(); ++i) {
      memory[(address + i) & 0xFFFF] = record[4 + i];
      any = true;
    }
  }
  if (!any) memory.clear();
  return memory;
}

std::vector<uint8_t> FlatImage(const std::filesystem::path& path) {
  std::vector<uint8_t> memory = z80::LoadBinary(path);
  if (!memory.empty()) memory.resize(65536, 0);
  return memory;
}

// An assembler, the two directives the program needs in its own spelling,
// and how it is run on program.asm in a folder: the image is the whole
// 64 KiB, the program at 0000h, or empty when it refused the source.
struct Assembler {
  const char* syntax;
  std::string program;
  const char* words;    // a directive for 16-bit words
  const char* include;  // a directive that takes a file in
  std::function<std::vector<uint8_t>(const std::filesystem::path&, std::string&)> assemble;
};

// A program in the assembler's lines: a jump over the values of `labels`,
// kept as words where the test finds them, then `body`, then `files`
// taken in.
std::string ProgramSource(const Assembler& assembler, const std::string& labels, const std::string& body,
                          const std::vector<std::string>& files) {
  std::string source = "        jp main\n" + std::string(assembler.words) + " " + labels + "\nmain:" + body;
  for (const std::string& file : files) source += std::string(assembler.include) + " \"" + file + "\"\n";
  return source;
}

// Unpacks the tiles into the buffer with DecodeTilesFast and halts.
constexpr char kDecodingBody[] =
    "   ld sp,0\n"
    "        ld hl,tiles\n"
    "        ld bc,tiles_TILES\n"
    "        ld de,0C000h\n"
    "        call DecodeTilesFast\n"
    "        halt\n";

std::vector<Assembler> Assemblers() {
  const auto check = [](const testing::Result& result, std::string& log) {
    log += result.output + result.errors;
    return result.status == 0;
  };
  return {
      {"gnu", "z80-unknown-coff-as", " .dw", " .include",
       [check](const std::filesystem::path& dir, std::string& log) {
         if (!check(RunIn(dir, "z80-unknown-coff-as", {"-o", "p.o", "program.asm"}), log) ||
             !check(RunIn(dir, "z80-unknown-coff-ld", {"-Ttext=0", "-o", "p.elf", "p.o"}), log) ||
             !check(RunIn(dir, "z80-unknown-coff-objcopy", {"-O", "binary", "p.elf", "p.bin"}), log))
           return std::vector<uint8_t>{};
         return FlatImage(dir / "p.bin");
       }},
      {"asm80", QUILLO_ASM80, " .dw", " .include",
       [check](const std::filesystem::path& dir, std::string& log) {
         if (!check(RunIn(dir, QUILLO_ASM80, {"-m", "Z80", "-t", "hex", "-o", "p.hex", "program.asm"}), log))
           return std::vector<uint8_t>{};
         return IntelHexImage(ReadFile((dir / "p.hex").string()));
       }},
      {"pasmo", "pasmo", " dw", " include",
       [check](const std::filesystem::path& dir, std::string& log) {
         if (!check(RunIn(dir, "pasmo", {"program.asm", "p.bin"}), log)) return std::vector<uint8_t>{};
         return FlatImage(dir / "p.bin");
       }},
      {"z80asm", "z80asm", " dw", " include",
       [check](const std::filesystem::path& dir, std::string& log) {
         if (!check(RunIn(dir, "z80asm", {"-o", "p.bin", "program.asm"}), log)) return std::vector<uint8_t>{};
         return FlatImage(dir / "p.bin");
       }},
  };
}

// A missing tool makes the test a skip on a developer's machine and a
// failure in CI, where .ci/install-packages installs them all.
bool Present(const std::string& program) {
  if (Installed(program)) return true;
  if (std::getenv("CI")) ADD_FAILURE() << program << " is not installed";
  return false;
}
#define SKIP_WITHOUT(program) \
  if (!Present(program)) GTEST_SKIP() << (program) << " is not installed (.ci/install-packages installs it)"

uint16_t Word(const std::vector<uint8_t>& memory, size_t at) {
  return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& memory, size_t at, size_t size) {
  return {memory.begin() + static_cast<std::ptrdiff_t>(at),
          memory.begin() + static_cast<std::ptrdiff_t>(at + size)};
}

// Runs DecodeTilesFast on the packed tiles in `memory` and gives back the
// buffer it wrote.
std::vector<uint8_t> DecodedBy(const std::vector<uint8_t>& memory, const z80::Registers& start, size_t tiles,
                               int stop) {
  z80::Machine machine;
  machine.Load(0, memory);
  if (!machine.Run(start, stop, 1'000'000 + static_cast<int64_t>(tiles) * 20'000)) return {};
  return Slice(machine.memory(), kBuffer, tiles * 8);
}

class SyntaxProgramTest : public ::testing::Test {
 protected:
  static std::vector<TileSet> TileSets() {
    return {
        {"examples/tiles.bin", QUILLO_SOURCE_DIR "/examples/tiles.bin", true},
        {"a corpus file", QUILLO_SOURCE_DIR "/tests/corpus/KermMartian__CALCnet-Apps__gossamer.asm", false}};
  }

  // quillo `verb` (pack or source) of `set` into `dir`/`name`; false
  // (with the reason added) when it fails.
  static bool Write(const std::filesystem::path& dir, const std::string& verb, const TileSet& set,
                    const std::string& syntax, bool index, const std::string& name) {
    std::vector<std::string> args = {verb,    "-q",     "--syntax", syntax, "--label",
                                     "tiles", set.path, "-o",       name};
    if (index) args.push_back("--index=" + std::to_string(kIndexSpacing));
    const testing::Result packed = RunIn(dir, QUILLO_QUILLO_BINARY, args);
    EXPECT_EQ(packed.status, 0) << packed.errors;
    return packed.status == 0;
  }
};

TEST_F(SyntaxProgramTest, EachAssemblerTakesItsSyntaxAndTheProgramDecodesTheTiles) {
  for (const Assembler& assembler : Assemblers()) {
    SKIP_WITHOUT(assembler.program);
    for (const TileSet& set : TileSets()) {
      const std::vector<Tile> tiles = TilesOf(set);
      const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
      for (const bool index : {false, true}) {
        const std::string what = std::string(assembler.syntax) + ", " + set.name + (index ? ", --index" : "");
        ScopedTempDir dir;
        std::filesystem::copy(QUILLO_SOURCE_DIR "/decoder/z80/decode_tiles_fast.asm", dir.path());
        if (!Write(dir.path(), "pack", set, assembler.syntax, index, "tiles.inc")) continue;
        WriteFile(dir.File("program.asm"),
                  ProgramSource(
                      assembler,
                      index ? "tiles, tiles_TILES, tiles_END-tiles, tiles_INDEX, tiles_INDEX_END-tiles_INDEX"
                            : "tiles, tiles_TILES, tiles_END-tiles",
                      kDecodingBody, {"decode_tiles_fast.asm", "tiles.inc"}));
        std::string log;
        const std::vector<uint8_t> memory = assembler.assemble(dir.path(), log);
        if (memory.empty()) {
          ADD_FAILURE() << what << ": not assembled\n" << log;
          continue;
        }
        const uint16_t at = Word(memory, kWordsAt);
        EXPECT_EQ(Word(memory, kWordsAt + 2), tiles.size()) << what << ": tiles_TILES";
        EXPECT_EQ(Slice(memory, at, stream.size()), stream) << what << ": the bytes at tiles";
        EXPECT_EQ(Word(memory, kWordsAt + 4), stream.size()) << what << ": tiles_END - tiles";
        if (index) {
          const std::vector<uint8_t> expected =
              BuildTileIndex(stream, static_cast<int64_t>(tiles.size()), kIndexSpacing);
          EXPECT_EQ(Slice(memory, Word(memory, kWordsAt + 6), expected.size()), expected)
              << what << ": the bytes at tiles_INDEX";
          EXPECT_EQ(Word(memory, kWordsAt + 8), expected.size()) << what << ": tiles_INDEX_END - tiles_INDEX";
        }
        EXPECT_EQ(DecodedBy(memory, {}, tiles.size(), z80::Machine::kHalt), BytesOfTiles(tiles))
            << what << ": the buffer after the program ran";
      }
    }
  }
}

// Tile source in each syntax, its "; Tile N" lines and indented rows, is
// taken as it stands too: the bytes at tiles are the tiles themselves.
TEST_F(SyntaxProgramTest, EachAssemblerTakesTileSourceInItsSyntax) {
  for (const Assembler& assembler : Assemblers()) {
    SKIP_WITHOUT(assembler.program);
    for (const TileSet& set : TileSets()) {
      const std::vector<Tile> tiles = TilesOf(set);
      const std::string what = std::string(assembler.syntax) + ", " + set.name;
      ScopedTempDir dir;
      if (!Write(dir.path(), "source", set, assembler.syntax, false, "tiles.inc")) continue;
      WriteFile(dir.File("program.asm"),
                ProgramSource(assembler, "tiles, tiles_TILES", " halt\n", {"tiles.inc"}));
      std::string log;
      const std::vector<uint8_t> memory = assembler.assemble(dir.path(), log);
      if (memory.empty()) {
        ADD_FAILURE() << what << ": not assembled\n" << log;
        continue;
      }
      EXPECT_EQ(Word(memory, kWordsAt + 2), tiles.size()) << what << ": tiles_TILES";
      EXPECT_EQ(Slice(memory, Word(memory, kWordsAt), tiles.size() * 8), BytesOfTiles(tiles)) << what;
    }
  }
}

// The C arrays as a host program sees them, written out with the count:
// the packed bytes and their index from pack, the tiles from source.
TEST_F(SyntaxProgramTest, GccCompilesTheCSyntax) {
  SKIP_WITHOUT(std::string("gcc"));
  const std::string host_start =
      "#include <stdio.h>\n"
      "#include \"tiles.h\"\n"
      "int main(void) {\n";
  const std::string host_end = "  return 0;\n}\n";
  for (const TileSet& set : TileSets()) {
    const std::vector<Tile> tiles = TilesOf(set);
    const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
    const std::vector<uint8_t> index =
        BuildTileIndex(stream, static_cast<int64_t>(tiles.size()), kIndexSpacing);
    const std::vector<uint8_t> tile_bytes = BytesOfTiles(tiles);
    struct Case {
      const char* verb;
      bool index;
      std::vector<std::vector<uint8_t>> arrays;
    };
    const Case cases[] = {{"pack", true, {stream, index}}, {"source", false, {tile_bytes}}};
    for (const Case& c : cases) {
      const std::string what = std::string(c.verb) + ", " + set.name;
      ScopedTempDir dir;
      if (!Write(dir.path(), c.verb, set, "c", c.index, "tiles.h")) continue;
      // The sizes where pack gives them, as the arrays' own.
      std::string host = host_start;
      host += c.index ? "  printf(\"%d %d\\n\", tiles_TILES, tiles_SIZE == sizeof tiles && tiles_INDEX_SIZE "
                        "== sizeof tiles_INDEX);\n"
                      : "  printf(\"%d 1\\n\", tiles_TILES);\n";
      host += "  fwrite(tiles, 1, sizeof tiles, stdout);\n";
      if (c.index) host += "  fwrite(tiles_INDEX, 1, sizeof tiles_INDEX, stdout);\n";
      host += host_end;
      WriteFile(dir.File("host.c"), host);
      const testing::Result compiled =
          RunIn(dir.path(), "gcc",
                {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-o", "host", "host.c"});
      ASSERT_EQ(compiled.status, 0) << what << "\n" << compiled.output << compiled.errors;
      const testing::Result ran = RunIn(dir.path(), dir.File("host"), {});
      ASSERT_EQ(ran.status, 0) << what;
      std::string expected = std::to_string(tiles.size()) + " 1\n";
      for (const std::vector<uint8_t>& array : c.arrays) expected.append(array.begin(), array.end());
      EXPECT_EQ(ran.output, expected) << what;
    }
  }
}

// pack --syntax bin's files, taken in by each assembler's incbin under
// labels of the program's own: the bytes at tiles are the packed stream,
// tiles_END - tiles its size, and the program decodes them. (ASM80's
// .incbin fails in its command-line build, on any file.)
TEST_F(SyntaxProgramTest, EachAssemblerIncludesThePackedBytes) {
  const std::map<std::string, std::string> incbin = {
      {"gnu", " .incbin"}, {"pasmo", " incbin"}, {"z80asm", " incbin"}};
  const TileSet set = TileSets().front();
  const std::vector<Tile> tiles = TilesOf(set);
  const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
  const std::vector<uint8_t> index =
      BuildTileIndex(stream, static_cast<int64_t>(tiles.size()), kIndexSpacing);
  for (const Assembler& assembler : Assemblers()) {
    if (!incbin.contains(assembler.syntax)) continue;
    SKIP_WITHOUT(assembler.program);
    ScopedTempDir dir;
    std::filesystem::copy(QUILLO_SOURCE_DIR "/decoder/z80/decode_tiles_fast.asm", dir.path());
    const testing::Result packed =
        RunIn(dir.path(), QUILLO_QUILLO_BINARY,
              {"pack", "-q", "--syntax", "bin", "--index=" + std::to_string(kIndexSpacing), "--index-out",
               "tiles.idx", set.path, "-o", "tiles.bin"});
    ASSERT_EQ(packed.status, 0) << packed.errors;
    // No tiles_TILES in the bytes: the program states the count itself.
    std::string body = kDecodingBody;
    body.replace(body.find("tiles_TILES"), std::string("tiles_TILES").size(), std::to_string(tiles.size()));
    const std::string& directive = incbin.at(assembler.syntax);
    std::string program =
        ProgramSource(assembler, "tiles, " + std::to_string(tiles.size()) + ", tiles_END-tiles, tiles_INDEX",
                      body, {"decode_tiles_fast.asm"});
    program += "tiles:\n" + directive + " \"tiles.bin\"\ntiles_END:\n";
    program += "tiles_INDEX:\n" + directive + " \"tiles.idx\"\n";
    WriteFile(dir.File("program.asm"), program);
    std::string log;
    const std::vector<uint8_t> memory = assembler.assemble(dir.path(), log);
    ASSERT_FALSE(memory.empty()) << assembler.syntax << ": not assembled\n" << log;
    EXPECT_EQ(Slice(memory, Word(memory, kWordsAt), stream.size()), stream) << assembler.syntax;
    EXPECT_EQ(Word(memory, kWordsAt + 4), stream.size()) << assembler.syntax << ": tiles_END - tiles";
    EXPECT_EQ(Slice(memory, Word(memory, kWordsAt + 6), index.size()), index) << assembler.syntax;
    EXPECT_EQ(DecodedBy(memory, {}, tiles.size(), z80::Machine::kHalt), BytesOfTiles(tiles))
        << assembler.syntax;
  }
}

// The colours and the map beside the tiles, in each assembler's syntax:
// the bytes at tiles_COLOURS and tiles_MAP are those --syntax bin writes
// into their files, their _END labels give their sizes, and the map's
// constants the screen's 32 x 24 cells.
TEST_F(SyntaxProgramTest, EachAssemblerTakesTheColoursAndTheMap) {
  for (const char* machine : {"zx", "msx"}) {
    const std::string screen = std::string(QUILLO_SOURCE_DIR) +
                               (std::string(machine) == "zx" ? "/examples/zx-spectrum" : "/examples/msx") +
                               "/screen.png";
    ScopedTempDir parts;
    const testing::Result bin =
        RunIn(parts.path(), QUILLO_QUILLO_BINARY,
              {"pack", "-q", "--syntax", "bin", "--colour", machine, "--unique", "--colours-out",
               "colours.bin", "--map-out", "map.bin", screen, "-o", "tiles.bin"});
    ASSERT_EQ(bin.status, 0) << bin.errors;
    const std::string colours = ReadFile(parts.File("colours.bin"));
    const std::string map = ReadFile(parts.File("map.bin"));
    ASSERT_EQ(map.size(), 32u * 24);
    for (const Assembler& assembler : Assemblers()) {
      SKIP_WITHOUT(assembler.program);
      const std::string what = std::string(assembler.syntax) + ", " + machine;
      ScopedTempDir dir;
      const testing::Result packed = RunIn(dir.path(), QUILLO_QUILLO_BINARY,
                                           {"pack", "-q", "--syntax", assembler.syntax, "--colour", machine,
                                            "--unique", "--label", "tiles", screen, "-o", "tiles.inc"});
      ASSERT_EQ(packed.status, 0) << what << ": " << packed.errors;
      WriteFile(dir.File("program.asm"),
                ProgramSource(assembler,
                              "tiles_COLOURS, tiles_COLOURS_END-tiles_COLOURS, tiles_MAP, "
                              "tiles_MAP_END-tiles_MAP, tiles_MAP_WIDTH, tiles_MAP_HEIGHT",
                              " halt\n", {"tiles.inc"}));
      std::string log;
      const std::vector<uint8_t> memory = assembler.assemble(dir.path(), log);
      ASSERT_FALSE(memory.empty()) << what << ": not assembled\n" << log;
      const auto text = [](const std::vector<uint8_t>& bytes) {
        return std::string(bytes.begin(), bytes.end());
      };
      EXPECT_EQ(text(Slice(memory, Word(memory, kWordsAt), colours.size())), colours) << what;
      EXPECT_EQ(Word(memory, kWordsAt + 2), colours.size()) << what << ": tiles_COLOURS_END - tiles_COLOURS";
      EXPECT_EQ(text(Slice(memory, Word(memory, kWordsAt + 4), map.size())), map) << what;
      EXPECT_EQ(Word(memory, kWordsAt + 6), map.size()) << what << ": tiles_MAP_END - tiles_MAP";
      EXPECT_EQ(Word(memory, kWordsAt + 8), 32) << what << ": tiles_MAP_WIDTH";
      EXPECT_EQ(Word(memory, kWordsAt + 10), 24) << what << ": tiles_MAP_HEIGHT";
    }
  }
}

// sjasmplus and spasm-ng are not installed here. They were found, from
// outside, to take the gnu lines as they stand (.db, NAME = N, NAME: in
// column 1), and spasm-ng to refuse other forms; so their syntaxes must
// write exactly those lines until they can be assembled here.
TEST_F(SyntaxProgramTest, SjasmplusAndSpasmGetTheGnuLines) {
  const TileSet set = TileSets().back();
  for (const char* verb : {"pack", "source"}) {
    ScopedTempDir dir;
    for (const char* syntax : {"gnu", "sjasmplus", "spasm"}) {
      ASSERT_TRUE(Write(dir.path(), verb, set, syntax, std::string(verb) == "pack", syntax));
    }
    const std::string gnu = ReadFile(dir.File("gnu"));
    EXPECT_EQ(ReadFile(dir.File("sjasmplus")), gnu) << verb;
    EXPECT_EQ(ReadFile(dir.File("spasm")), gnu) << verb;
  }
}

// "DEF _name 0xADDRESS" lines, as sdcc's linker writes them in NAME.noi.
std::map<std::string, uint16_t> SdccSymbols(const std::string& text) {
  std::map<std::string, uint16_t> symbols;
  std::istringstream lines(text);
  std::string def, name, address;
  while (lines >> def >> name >> address) {
    if (def == "DEF") symbols[name] = static_cast<uint16_t>(std::stoul(address, nullptr, 16));
  }
  return symbols;
}

// The array compiled for the Z80 by sdcc: its bytes in the linked image are
// the packed stream and its index, and DecodeTilesFast, loaded beside the
// image, unpacks the tiles from them.
TEST_F(SyntaxProgramTest, SdccCompilesTheCSyntaxForTheZ80) {
  SKIP_WITHOUT(std::string("sdcc"));
  const char kProgram[] = R"(#include "tiles.h"
const unsigned int count = tiles_TILES;
const unsigned int size = tiles_SIZE;
const unsigned int index_size = tiles_INDEX_SIZE;
void main(void) {}
)";
  const std::vector<uint8_t> routine = z80::LoadBinary(Z80_FAST_BINARY);
  ASSERT_FALSE(routine.empty()) << Z80_FAST_BINARY;
  for (const TileSet& set : TileSets()) {
    const std::vector<Tile> tiles = TilesOf(set);
    const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
    const std::vector<uint8_t> index =
        BuildTileIndex(stream, static_cast<int64_t>(tiles.size()), kIndexSpacing);
    ScopedTempDir dir;
    if (!Write(dir.path(), "pack", set, "c", true, "tiles.h")) continue;
    WriteFile(dir.File("program.c"), kProgram);
    const testing::Result compiled = RunIn(dir.path(), "sdcc", {"-mz80", "program.c"});
    ASSERT_EQ(compiled.status, 0) << set.name << "\n" << compiled.output << compiled.errors;
    std::vector<uint8_t> memory = IntelHexImage(ReadFile(dir.File("program.ihx")));
    ASSERT_FALSE(memory.empty()) << set.name;
    std::map<std::string, uint16_t> symbols = SdccSymbols(ReadFile(dir.File("program.noi")));
    ASSERT_TRUE(symbols.count("_tiles") && symbols.count("_tiles_INDEX") && symbols.count("_count"))
        << set.name;
    EXPECT_EQ(Word(memory, symbols["_count"]), tiles.size()) << set.name;
    EXPECT_EQ(Slice(memory, symbols["_tiles"], stream.size()), stream) << set.name;
    EXPECT_EQ(Slice(memory, symbols["_tiles_INDEX"], index.size()), index) << set.name;
    EXPECT_EQ(Word(memory, symbols["_size"]), stream.size()) << set.name;
    EXPECT_EQ(Word(memory, symbols["_index_size"]), index.size()) << set.name;

    // The routine where it was linked, called with a return to a HALT.
    constexpr uint16_t kReturn = 0x7FF0;
    for (size_t i = 0; i < routine.size(); ++i) memory[Z80_ROUTINE_ORIGIN + i] = routine[i];
    memory[kReturn] = 0x76;
    memory[kReturn - 2] = kReturn & 0xFF;
    memory[kReturn - 1] = kReturn >> 8;
    z80::Registers start;
    start.pc = Z80_ROUTINE_ORIGIN;
    start.sp = kReturn - 2;
    start.hl = symbols["_tiles"];
    start.bc = Word(memory, symbols["_count"]);
    start.de = kBuffer;
    EXPECT_EQ(DecodedBy(memory, start, tiles.size(), kReturn), BytesOfTiles(tiles)) << set.name;
  }
}

}  // namespace
}  // namespace quillo
