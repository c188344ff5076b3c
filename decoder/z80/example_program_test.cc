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
#include <set>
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
// follows it: its shell lines in order, its program saved as unpack.asm
// where the lines before it left the reader.
struct ReadmeWalk {
  std::string script;  // the shell lines, with the program's saving between them
  std::string shown;   // what the README shows quillo show drawing
};

ReadmeWalk WalkOfTheReadme() {
  const std::string readme = ReadFile(QUILLO_SOURCE_DIR "/README.md");
  const size_t start = readme.find("\n## From tile art to a running program\n");
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n## ", start + 1);
  std::istringstream section(readme.substr(start, end - start));
  ReadmeWalk walk;
  std::string line, block;
  while (std::getline(section, line)) {
    if (line.starts_with("```")) {
      if (block == "asm") walk.script += "QUILLO_PROGRAM\n";
      block = block.empty() ? line.substr(3) : "";
      if (block == "asm") walk.script += "cat > unpack.asm << 'QUILLO_PROGRAM'\n";
    } else if (block == "sh" || block == "asm") {
      walk.script += line + "\n";
    } else if (block == "text") {
      walk.shown += line + "\n";
    }
  }
  return walk;
}

// The source tree without its build folders, its package cache and git's
// folder, with the built quillo where a build puts it.
void CopyTheTree(const std::filesystem::path& copy) {
  namespace fs = std::filesystem;
  for (const fs::directory_entry& entry : fs::directory_iterator(QUILLO_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("build") || name == ".cache" || name == ".git") continue;
    fs::copy(entry.path(), copy / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  fs::create_directories(copy / "build/quillo");
  fs::create_symlink(QUILLO_QUILLO_BINARY, copy / "build/quillo/quillo");
}

// Every path under `dir` with its size and time, to show that nothing was
// added, changed or taken away.
std::set<std::string> TreeState(const std::filesystem::path& dir) {
  std::set<std::string> state;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const bool file = entry.symlink_status().type() == std::filesystem::file_type::regular;
    state.insert(entry.path().lexically_relative(dir).string() +
                 (file ? " " + std::to_string(entry.file_size()) + " " +
                             std::to_string(entry.last_write_time().time_since_epoch().count())
                       : ""));
  }
  return state;
}

// What is in one state and not the other, a line each: "+ path" added or
// changed, "- path" gone or changed.
std::string Changes(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::string changes;
  for (const std::string& each : after)
    if (!before.contains(each)) changes += "+ " + each + "\n";
  for (const std::string& each : before)
    if (!after.contains(each)) changes += "- " + each + "\n";
  return changes;
}

// The walk runs from the top of a copy of the tree, with a home of its own.
// The sheet it draws is the one in examples/, what it shows is what the
// README shows, the program it makes, run in the emulator, leaves the art
// at 8000h, as the README says, and it writes nothing into the tree.
TEST(ExampleProgramTest, TheReadmeWalkGivesAProgramThatUnpacksTheArt) {
  const ReadmeWalk walk = WalkOfTheReadme();
  ASSERT_NE(walk.script.find("QUILLO_PROGRAM\n"), std::string::npos) << "no program in the README's walk";
  ASSERT_FALSE(walk.shown.empty());

  namespace fs = std::filesystem;
  ScopedTempDir dir;
  const fs::path tree = dir.path() / "tree", home = dir.path() / "home";
  fs::create_directories(tree);
  fs::create_directories(home);
  CopyTheTree(tree);
  const std::set<std::string> before = TreeState(tree);
  const testing::Result run = testing::RunProcess(
      {.program = "bash", .args = {"-e", "-c", walk.script}, .dir = tree, .env = {{"HOME", home.string()}}});
  ASSERT_EQ(run.status, 0) << walk.script << run.output << run.errors;
  EXPECT_EQ(run.output, walk.shown) << "what quillo show draws";
  EXPECT_EQ(Changes(before, TreeState(tree)), "") << "the walk wrote into the tree";

  // Where the walk left its files: the folder its program was saved in.
  const fs::path art = home / "tile-art";
  ASSERT_TRUE(fs::exists(art / "unpack.asm")) << "the walk's folder is not " << art;
  EXPECT_EQ(ReadFile((art / "sheet.png").string()), ReadFile(QUILLO_SOURCE_DIR "/examples/sheet.png"))
      << "examples/sheet.png is not what quillo png draws from examples/tiles.bin";
  const std::vector<uint8_t> binary = z80::LoadBinary(art / "unpack.bin");
  const std::string bytes = ReadFile(QUILLO_SOURCE_DIR "/examples/tiles.bin");
  ASSERT_FALSE(binary.empty());
  z80::Machine machine;
  machine.Load(0, binary);
  ASSERT_TRUE(machine.Run({}, z80::Machine::kHalt, 10'000'000));
  const auto at = machine.memory().begin() + 0x8000;
  EXPECT_EQ(std::string(at, at + static_cast<std::ptrdiff_t>(bytes.size())), bytes);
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
