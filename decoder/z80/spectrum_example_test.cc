// The Spectrum example (examples/zx-spectrum) in Fuse, a Spectrum emulator,
// as a user runs it: its Makefile builds out/show.tap (the screen drawn
// directly, by DecodeTilesZX and an LDIR) and out/show_map.tap (drawn by
// its map), Fuse boots a 48K Spectrum on the free OpenSE BASIC ROM without
// a display, LOAD "" is typed at BASIC's prompt, and the tape's loader runs
// the program. Fuse records its screen as a movie and leaves through its own
// debugger when the program reaches `shown`; the movie's last frame,
// converted to a screen file by fmfconv, must show the picture the programs
// were made from, examples/zx-spectrum/screen.png, pixel for pixel: each
// pixel's colour is its cell's ink or paper, bright or not, by the bitmap
// and all 768 attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder/z80/example_build.h"
#include "testing/colour_picture.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;

constexpr size_t kBitmapBytes = 6144, kCells = 768;
constexpr uint32_t kWidth = 256, kHeight = 192;

// The bitmap's byte for pixel row `line` (0..7) of a cell: the screen keeps
// its thirds of eight text rows apart, and in each the pixel rows of all its
// cells before the next pixel row.
size_t BitmapOffset(int row, int column, int line) {
  return static_cast<size_t>((row & 0x18) << 8 | line << 8 | (row & 7) << 5 | column);
}

// The colour number (tiles/tile_colour.h) a screen file shows at pixel x,
// y: black is 0, bright or not.
uint8_t ColourAt(const std::string& screen, uint32_t x, uint32_t y) {
  const int row = static_cast<int>(y / 8), column = static_cast<int>(x / 8);
  const auto bits = static_cast<uint8_t>(screen[BitmapOffset(row, column, static_cast<int>(y % 8))]);
  const auto attribute = static_cast<uint8_t>(screen[kBitmapBytes + static_cast<size_t>(row * 32 + column)]);
  const uint8_t colour = (bits >> (7 - x % 8)) & 1 ? attribute & 7 : attribute >> 3 & 7;
  return colour == 0 ? 0 : static_cast<uint8_t>(colour | (attribute & 0x40) >> 3);
}

// Keys typed at BASIC's prompt by writing the key's code where the ROM's
// keyboard scan leaves it (LAST_K) and flagging a new key (FLAGS bit 5), at
// the frame interrupt once each tenth of a second: LOAD "" and ENTER. (Fuse
// takes no newline after the last command.)
std::string TypeLoad() {
  constexpr int kLastKey = 23560, kFlags = 23611;
  std::string commands;
  int id = 3, frame = 100;                                  // breakpoints 1 and 2 are the ends below
  for (const int key : {0xEF, int{'"'}, int{'"'}, 0x0D}) {  // LOAD is one key in keyword mode
    commands += "\nbreak 0x38 if spectrum:frames == " + std::to_string(frame) + "\ncommands " +
                std::to_string(id) + "\nset " + std::to_string(kLastKey) + " " + std::to_string(key) +
                "\nset " + std::to_string(kFlags) + " [" + std::to_string(kFlags) + "] | 32\ncontinue\nend";
    ++id;
    frame += 10;
  }
  return commands;
}

// The last frame Fuse recorded of `program` from its tape, run up to its
// `shown`, as a screen file: the bitmap, then the attributes.
std::string LastFrame(const z80::ExampleBuild& example, const std::string& program) {
  const auto symbols = z80::Symbols(ReadFile(example.Out(program + ".sym").string()));
  EXPECT_TRUE(symbols.count("shown")) << example.log;
  if (!symbols.count("shown")) return {};
  // Exit status 0 at `shown`; 3 if 30 seconds of the Spectrum's time pass.
  const std::string commands = "break " + std::to_string(symbols.at("shown")) +
                               "\ncommands 1\nexit 0\nend\n"
                               "break 0x38 if spectrum:frames > 1500\ncommands 2\nexit 3\nend" +
                               TypeLoad();
  testing::ScopedTempDir run;
  const std::string movie = run.File("show.fmf");
  const testing::Result fuse = testing::RunProcess(
      {.program = FUSE_PROGRAM,
       .args = {"--machine", "48", "--rom-48", OPENSE_ROM, "--speed", "500", "--no-sound",
                "--no-autosave-settings", "--no-confirm-actions", "--tape",
                example.Out(program + ".tap").string(), "--movie-start", movie, "--movie-compr", "None",
                "--debugger-command", commands},
       .dir = run.path(),
       .env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", run.path().string()}}});
  EXPECT_EQ(fuse.status, 0) << "the program did not reach `shown`\n" << fuse.output << fuse.errors;

  const testing::Result convert = testing::RunProcess(
      {.program = FMFCONV_PROGRAM, .args = {"-q", "--scr", movie, run.File("frame.scr")}, .dir = run.path()});
  EXPECT_EQ(convert.status, 0) << convert.output << convert.errors;
  std::vector<std::filesystem::path> frames;
  for (const auto& entry : std::filesystem::directory_iterator(run.path()))
    if (entry.path().extension() == ".scr") frames.push_back(entry.path());
  EXPECT_FALSE(frames.empty()) << convert.output << convert.errors;
  if (fuse.status != 0 || frames.empty()) return {};
  return ReadFile(std::max_element(frames.begin(), frames.end())->string());
}

class SpectrumExampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SpectrumExampleTest, FuseShowsThePictureAfterLoadingTheTape) {
  const z80::ExampleBuild example("zx-spectrum", {{"QUILLO", QUILLO_QUILLO_BINARY}});
  ASSERT_EQ(example.status, 0) << example.log;
  const testing::ColourPicture picture = testing::ReadColourPicture(
      QUILLO_SOURCE_DIR "/examples/zx-spectrum/screen.png", ColourMachine::kZxSpectrum);
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);

  const std::string screen = LastFrame(example, GetParam());
  ASSERT_EQ(screen.size(), kBitmapBytes + kCells);
  for (size_t cell = 0; cell < kCells; ++cell)
    ASSERT_EQ(static_cast<uint8_t>(screen[kBitmapBytes + cell]) & 0x80, 0) << "FLASH in cell " << cell;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      ASSERT_EQ(int{ColourAt(screen, x, y)}, int{picture.At(x, y)})
          << "the first wrong pixel is at x " << x << ", y " << y;
    }
  }
}

// The screen drawn straight down its cells, and drawn by its map.
INSTANTIATE_TEST_SUITE_P(Programs, SpectrumExampleTest, ::testing::Values("show", "show_map"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quillo
