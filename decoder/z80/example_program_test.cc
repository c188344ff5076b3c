// The example program (examples/unpack-tiles) as a user builds it: make in
// a copy of its folder runs quillo pack on examples/tiles.bin and
// assembles the program with both routines; run in the emulator, the
// program unpacks the art twice, byte for byte.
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
using testing::ScopedTempDir;

// "ADDRESS TYPE NAME" lines, as nm writes them.
std::map<std::string, uint16_t> Symbols(const std::string& text) {
  std::map<std::string, uint16_t> symbols;
  std::istringstream lines(text);
  std::string address, type, name;
  while (lines >> address >> type >> name)
    symbols[name] = static_cast<uint16_t>(std::stoul(address, nullptr, 16));
  return symbols;
}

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
// follows it: its shell lines run from the top of a tree (the built tools,
// the sample art and the routines where the README says), its program in
// unpack.asm beside them; the program it makes, art/unpack.bin, run in the
// emulator, leaves the art at 8000h, as the README says it does.
TEST(ExampleProgramTest, TheReadmeWalkGivesAProgramThatUnpacksTheArt) {
  const std::string readme = ReadFile(QUILLO_SOURCE_DIR "/README.md");
  const size_t start = readme.find("\n## From tile art to a running program\n");
  ASSERT_NE(start, std::string::npos) << "no such section in the README";
  const size_t end = readme.find("\n## ", start + 1);
  std::istringstream section(readme.substr(start, end - start));
  std::string script, program, line, block;
  while (std::getline(section, line)) {
    if (line.starts_with("```")) {
      block = block.empty() ? line.substr(3) : "";
    } else if (block == "sh") {
      script += line + "\n";
    } else if (block == "asm") {
      program += line + "\n";
    }
  }
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(program.empty());

  ScopedTempDir dir;
  namespace fs = std::filesystem;
  for (const char* folder : {"build/converter", "build/compressor", "examples", "decoder/z80"})
    fs::create_directories(dir.path() / folder);
  fs::create_symlink(QUILLO_TALVEN_BINARY, dir.path() / "build/converter/TALVEN");
  fs::create_symlink(QUILLO_COMPRESS_BINARY, dir.path() / "build/compressor/compress");
  fs::copy_file(QUILLO_SOURCE_DIR "/examples/tiles.bin", dir.path() / "examples/tiles.bin");
  for (const char* routine : {"decode_tiles.asm", "decode_tiles_fast.asm"})
    fs::copy_file(fs::path(QUILLO_SOURCE_DIR "/decoder/z80") / routine, dir.path() / "decoder/z80" / routine);
  testing::WriteFile(dir.File("unpack.asm"), program);
  const testing::Result run =
      testing::RunProcess({.program = "bash", .args = {"-e", "-c", script}, .dir = dir.path()});
  ASSERT_EQ(run.status, 0) << script << run.output << run.errors;

  const std::vector<uint8_t> binary = z80::LoadBinary(dir.path() / "art/unpack.bin");
  const std::string art = ReadFile(QUILLO_SOURCE_DIR "/examples/tiles.bin");
  ASSERT_FALSE(binary.empty());
  z80::Machine machine;
  machine.Load(0, binary);
  ASSERT_TRUE(machine.Run({}, z80::Machine::kHalt, 10'000'000));
  const auto at = machine.memory().begin() + 0x8000;
  EXPECT_EQ(std::string(at, at + static_cast<std::ptrdiff_t>(art.size())), art);
}

}  // namespace
}  // namespace quillo
