// The example programs as a user builds them. examples/unpack-tiles: make
// in a copy of its folder runs quillo pack on examples/tiles.bin and
// assembles the program with both routines; run in the emulator, the
// program unpacks the art twice, byte for byte. examples/font-text: quillo
// packs its font with an index, and the program prints its line of text
// glyph by glyph with DecodeTileAtSmall. examples/xor-sprite: sprites XORed
// over a background and off again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/z80/example_build.h"
#include "decoder/z80/z80_machine.h"
#include "testing/process_runner.h"
#include "testing/reference_scan.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;

using z80::Symbols;

TEST(ExampleProgramTest, MakeBuildsAProgramThatUnpacksTheArtWithBothRoutines) {
  if (testing::RunProcess({.program = "make", .args = {"--version"}}).status != 0)
    GTEST_SKIP() << "make is not installed";
  ScopedTempDir dir;
  const std::filesystem::path folder = dir.path() / "unpack-tiles";
  std::filesystem::copy(QUILLO_SOURCE_DIR "/examples/unpack-tiles", folder);
  // Neither make nor the tools take a name with a space in it; the tree and
  // the tools are reached through links without one, wherever they lie.
  const std::filesystem::path root = dir.path() / "root";
  std::filesystem::create_directory_symlink(QUILLO_SOURCE_DIR, root);
  std::filesystem::create_symlink(QUILLO_QUILLO_BINARY, dir.path() / "quillo");
  const testing::Result make = testing::RunProcess({.program = "make",
                                                    .args = {"-C", folder.string(), "ROOT=" + root.string(),
                                                             "QUILLO=" + (dir.path() / "quillo").string()}});
  const std::string log = make.output + make.errors;
  ASSERT_EQ(make.status, 0) << log;

  const std::vector<uint8_t> program = z80::LoadBinary(folder / "out/unpack.bin");
  const std::map<std::string, uint16_t> symbols = Symbols(ReadFile((folder / "out/unpack.sym").string()));
  const std::string art = ReadFile(QUILLO_SOURCE_DIR "/examples/tiles.bin");
  ASSERT_FALSE(program.empty());
  ASSERT_TRUE(symbols.count("small_tiles") && symbols.count("fast_tiles")) << log;
  ASSERT_EQ(art.size() % 8, 0u);

  z80::Machine machine;
  machine.Load(0, program);
  ASSERT_TRUE(machine.Run({}, z80::Machine::kHalt, 10'000'000));
  for (const char* buffer : {"small_tiles", "fast_tiles"}) {
    const uint16_t at = symbols.at(buffer);
    const auto begin = machine.memory().begin() + at;
    const std::string got(begin, begin + static_cast<std::ptrdiff_t>(art.size()));
    EXPECT_EQ(got, art) << buffer;
  }
}

// The README's walk from tile art to a running program, as a newcomer
// follows it: its shell lines run from the top of a tree (the built quillo,
// the sample art and the routines where the README says), its program in
// unpack.asm beside them. The sheet it draws is the one in examples/, what
// it shows is what the README shows, and the program it makes,
// art/unpack.bin, run in the emulator, leaves the art at 8000h, as the
// README says it does.
TEST(ExampleProgramTest, TheReadmeWalkGivesAProgramThatUnpacksTheArt) {
  const std::string readme = ReadFile(QUILLO_SOURCE_DIR "/README.md");
  const size_t start = readme.find("\n## From tile art to a running program\n");
  ASSERT_NE(start, std::string::npos) << "no such section in the README";
  const size_t end = readme.find("\n## ", start + 1);
  std::istringstream section(readme.substr(start, end - start));
  std::string script, program, shown, line, block;
  while (std::getline(section, line)) {
    if (line.starts_with("```")) {
      block = block.empty() ? line.substr(3) : "";
    } else if (block == "sh") {
      script += line + "\n";
    } else if (block == "asm") {
      program += line + "\n";
    } else if (block == "text") {
      shown += line + "\n";
    }
  }
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(program.empty());
  ASSERT_FALSE(shown.empty());

  ScopedTempDir dir;
  namespace fs = std::filesystem;
  for (const char* folder : {"build/quillo", "examples", "decoder/z80"})
    fs::create_directories(dir.path() / folder);
  fs::create_symlink(QUILLO_QUILLO_BINARY, dir.path() / "build/quillo/quillo");
  for (const char* example : {"tiles.bin", "sheet.png"})
    fs::copy_file(fs::path(QUILLO_SOURCE_DIR "/examples") / example, dir.path() / "examples" / example);
  for (const char* routine : {"decode_tiles.asm", "decode_tiles_fast.asm"})
    fs::copy_file(fs::path(QUILLO_SOURCE_DIR "/decoder/z80") / routine, dir.path() / "decoder/z80" / routine);
  testing::WriteFile(dir.File("unpack.asm"), program);
  const testing::Result run =
      testing::RunProcess({.program = "bash", .args = {"-e", "-c", script}, .dir = dir.path()});
  ASSERT_EQ(run.status, 0) << script << run.output << run.errors;
  EXPECT_EQ(run.output, shown) << "what quillo show draws";
  EXPECT_EQ(ReadFile(dir.File("art/sheet.png")), ReadFile(QUILLO_SOURCE_DIR "/examples/sheet.png"))
      << "examples/sheet.png is not what quillo png draws from examples/tiles.bin";

  const std::vector<uint8_t> binary = z80::LoadBinary(dir.path() / "art/unpack.bin");
  const std::string art = ReadFile(QUILLO_SOURCE_DIR "/examples/tiles.bin");
  ASSERT_FALSE(binary.empty());
  z80::Machine machine;
  machine.Load(0, binary);
  ASSERT_TRUE(machine.Run({}, z80::Machine::kHalt, 10'000'000));
  const auto at = machine.memory().begin() + 0x8000;
  EXPECT_EQ(std::string(at, at + static_cast<std::ptrdiff_t>(art.size())), art);
}

// The line of text the program leaves in its screen, 32 bytes a pixel row,
// is its text in the glyphs of the font quillo unpacks from the packed
// source the program holds; for every spacing the index can have.
TEST(ExampleProgramTest, MakeBuildsAProgramThatPrintsItsTextFromThePackedFont) {
  if (testing::RunProcess({.program = "make", .args = {"--version"}}).status != 0)
    GTEST_SKIP() << "make is not installed";
  ScopedTempDir dir;
  const std::filesystem::path folder = dir.path() / "font-text";
  std::filesystem::copy(QUILLO_SOURCE_DIR "/examples/font-text", folder);
  const std::filesystem::path root = dir.path() / "root";
  std::filesystem::create_directory_symlink(QUILLO_SOURCE_DIR, root);
  const std::filesystem::path quillo = dir.path() / "quillo";
  std::filesystem::create_symlink(QUILLO_QUILLO_BINARY, quillo);
  for (int k : {1, 8, 128}) {
    const std::string out = "out" + std::to_string(k);
    const testing::Result make =
        testing::RunProcess({.program = "make",
                             .args = {"-C", folder.string(), "ROOT=" + root.string(),
                                      "QUILLO=" + quillo.string(), "K=" + std::to_string(k), "OUT=" + out}});
    const std::string log = make.output + make.errors;
    ASSERT_EQ(make.status, 0) << log;

    const std::vector<uint8_t> program = z80::LoadBinary(folder / out / "text.bin");
    const std::map<std::string, uint16_t> symbols = Symbols(ReadFile((folder / out / "text.sym").string()));
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(symbols.count("screen") && symbols.count("text")) << log;
    const testing::Result unpacked = testing::RunProcess(
        {.program = quillo.string(), .args = {"bin", (folder / out / "font.packed.z80").string()}});
    ASSERT_EQ(unpacked.status, 0) << unpacked.errors;
    const std::string& font = unpacked.output;
    ASSERT_EQ(font.size(), 59u * 8) << "glyphs from the space to Z";

    z80::Machine machine;
    machine.Load(0, program);
    ASSERT_TRUE(machine.Run({}, z80::Machine::kHalt, 50'000'000));  // K = 128: up to 127 codes a glyph
    const std::vector<uint8_t>& memory = machine.memory();
    std::string text;
    for (size_t a = symbols.at("text"); memory[a] != 0; ++a) text.push_back(static_cast<char>(memory[a]));
    ASSERT_FALSE(text.empty());
    ASSERT_LE(text.size(), 32u) << "one line of the screen";
    constexpr size_t kColumns = 32;
    std::string want(8 * kColumns, '\0'), got(8 * kColumns, '\0');
    for (size_t column = 0; column < text.size(); ++column) {
      const size_t glyph = static_cast<size_t>(text[column] - 0x20);
      ASSERT_LT(glyph, 59u) << text;
      for (size_t row = 0; row < 8; ++row) want[row * kColumns + column] = font[glyph * 8 + row];
    }
    for (size_t i = 0; i < got.size(); ++i) got[i] = static_cast<char>(memory[symbols.at("screen") + i]);
    EXPECT_EQ(got, want) << "K = " << k << ", \"" << text << "\"";
  }
}

// What the program shows is the background with the sprites XORed over it
// from tile 4 on, and what it leaves is the background as it was.
TEST(ExampleProgramTest, MakeBuildsAProgramThatXorsSpritesOnAndOffAgain) {
  const z80::ExampleBuild example("xor-sprite", {{"QUILLO", QUILLO_QUILLO_BINARY}});
  ASSERT_EQ(example.status, 0) << example.log;
  const std::vector<uint8_t> program = z80::LoadBinary(example.Out("sprite.bin"));
  const std::map<std::string, uint16_t> symbols = Symbols(ReadFile(example.Out("sprite.sym").string()));
  ASSERT_TRUE(symbols.count("screen") && symbols.count("shown")) << example.log;
  const std::string background = ReadFile(QUILLO_SOURCE_DIR "/examples/tiles.bin");
  const std::vector<TileRow> sprites =
      testing::ReferenceRows(ReadFile(QUILLO_SOURCE_DIR "/examples/sprites.z80"));
  constexpr size_t kSpriteAt = size_t{4} * 8;  // sprite.asm's SPRITE_AT, in bytes
  ASSERT_LE(sprites.size() + kSpriteAt, background.size());

  z80::Machine machine;
  machine.Load(0, program);
  ASSERT_TRUE(machine.Run({}, z80::Machine::kHalt, 10'000'000));
  const std::vector<uint8_t>& memory = machine.memory();
  std::string shown = background;
  for (size_t i = 0; i < sprites.size(); ++i)
    shown[kSpriteAt + i] = static_cast<char>(shown[kSpriteAt + i] ^ sprites[i]);
  const auto bytes_at = [&](uint16_t at) {
    return std::string(memory.begin() + at,
                       memory.begin() + at + static_cast<std::ptrdiff_t>(background.size()));
  };
  EXPECT_EQ(bytes_at(symbols.at("shown")), shown) << "the sprites over the background";
  EXPECT_EQ(bytes_at(symbols.at("screen")), background) << "the background after the sprites went";
}

}  // namespace
}  // namespace quillo
