// The MSX example (examples/msx) in openMSX on the free C-BIOS, as a user
// runs it: its Makefile builds out/screen.rom, openMSX starts it as a
// cartridge without a display, and its script dump.tcl writes the VRAM and
// the video chip's 8 registers after 5 seconds of the MSX's time. The test
// draws the screen from them by the TMS9918's Graphic II rules (its tables
// where the registers put them, their masks, colour 0 as the backdrop, no
// sprites) and holds it to the picture the ROM was made from,
// examples/msx/screen.png, pixel for pixel: its transparent pixels show the
// backdrop.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/z80/example_build.h"
#include "testing/colour_picture.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;

constexpr size_t kWidth = 256, kHeight = 192;
using Screen = std::vector<uint8_t>;  // a colour number (1 to 15) a pixel

struct Vdp {
  std::string vram;
  std::array<uint8_t, 8> registers{};
};

// Graphic II: 768 cells of 8x8, a third of the screen's cells each with
// its own patterns and colours; a pattern's row is a byte, its colour byte
// the foreground in the high nibble and the background in the low one.
Screen DrawGraphic2(const Vdp& vdp) {
  const std::array<uint8_t, 8>& r = vdp.registers;
  const size_t names = size_t{r[2] & 0x0Fu} << 10;
  const size_t patterns = size_t{r[4] & 0x04u} << 11, pattern_mask = size_t{r[4] & 0x03u} << 11 | 0x7FF;
  const size_t colours = size_t{r[3] & 0x80u} << 6, colour_mask = size_t{r[3] & 0x7Fu} << 6 | 0x3F;
  const uint8_t backdrop = r[7] & 0x0F;
  Screen screen(kWidth * kHeight, backdrop);
  if ((r[1] & 0x40) == 0) return screen;  // the display blanked
  for (size_t y = 0; y < kHeight; ++y) {
    for (size_t x = 0; x < kWidth; ++x) {
      const size_t cell = y / 8 * 32 + x / 8;
      const size_t row = (cell >> 8) << 8 | static_cast<uint8_t>(vdp.vram[names + cell]);  // third, name
      const size_t at = row * 8 + y % 8;
      const auto bits = static_cast<uint8_t>(vdp.vram[patterns | (at & pattern_mask)]);
      const auto colour = static_cast<uint8_t>(vdp.vram[colours | (at & colour_mask)]);
      const uint8_t pixel = (bits >> (7 - x % 8)) & 1 ? colour >> 4 : colour & 0x0F;
      screen[y * kWidth + x] = pixel == 0 ? backdrop : pixel;
    }
  }
  return screen;
}

// The picture's colours as the screen shows them: colour 0, transparent,
// is the backdrop (screen.asm's BACKDROP).
Screen Given(const testing::ColourPicture& picture) {
  constexpr uint8_t kBackdrop = 4;
  Screen screen(picture.colours);
  for (uint8_t& pixel : screen) pixel = pixel == 0 ? kBackdrop : pixel;
  return screen;
}

TEST(MsxExampleTest, OpenMsxShowsThePictureTheRomWasMadeFrom) {
  const z80::ExampleBuild example("msx", {{"QUILLO", QUILLO_QUILLO_BINARY}});
  ASSERT_EQ(example.status, 0) << example.log;
  const std::string rom = ReadFile(example.Out("screen.rom").string());
  ASSERT_EQ(rom.size(), 16384u);
  ASSERT_EQ(rom.substr(0, 2), "AB") << "no cartridge header at 4000h";
  const testing::ColourPicture picture =
      testing::ReadColourPicture(QUILLO_SOURCE_DIR "/examples/msx/screen.png", ColourMachine::kMsx);
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);

  testing::ScopedTempDir run;
  const testing::Result msx = testing::RunProcess(
      {.program = OPENMSX_PROGRAM,
       .args = {"-machine", "C-BIOS_MSX1", "-carta", example.Out("screen.rom").string(), "-script",
                (example.folder / "dump.tcl").string()},
       .dir = run.path(),
       .env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", run.path().string()}}});
  ASSERT_EQ(msx.status, 0) << msx.output << msx.errors;
  Vdp vdp;
  vdp.vram = ReadFile(run.File("vram.bin"));
  ASSERT_EQ(vdp.vram.size(), 16384u) << msx.output << msx.errors;
  std::istringstream registers(ReadFile(run.File("registers.txt")));
  for (uint8_t& reg : vdp.registers) {
    int value = -1;
    registers >> value;
    ASSERT_GE(value, 0) << "registers.txt holds fewer than 8 registers";
    reg = static_cast<uint8_t>(value);
  }
  ASSERT_EQ(vdp.registers[0] & 0x02, 0x02) << "not Graphic II (M3)";
  ASSERT_EQ(vdp.registers[1] & 0x18, 0) << "not Graphic II (M1, M2)";
  const size_t sprites = size_t{vdp.registers[5] & 0x7Fu} << 7;
  ASSERT_EQ(static_cast<uint8_t>(vdp.vram[sprites]), 0xD0)
      << "sprites are shown: this drawing leaves them out";

  const Screen shown = DrawGraphic2(vdp);
  const Screen given = Given(picture);
  for (size_t at = 0; at < shown.size(); ++at) {
    ASSERT_EQ(int{shown[at]}, int{given[at]})
        << "the first wrong pixel is at x " << at % kWidth << ", y " << at / kWidth;
  }
}

}  // namespace
}  // namespace quillo
