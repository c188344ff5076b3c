// quillo in colour and with maps, as a user meets them: the built command
// on the examples' screens and on small pictures drawn here in the
// machines' palettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/png_codec.h"
#include "testing/colour_picture.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadColourPicture;
using testing::ReadFile;
using testing::Result;
using testing::ScopedTempDir;
using testing::WriteFile;

class QuilloColourTest : public ::testing::Test {
 protected:
  Result Quillo(std::vector<std::string> args) {
    return testing::RunProcess(
        {.program = QUILLO_QUILLO_BINARY, .args = std::move(args), .dir = dir_.path()});
  }
  void Ok(const std::vector<std::string>& args) {
    const Result result = Quillo(args);
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    ASSERT_EQ(result.status, 0) << line << "\n" << result.errors;
  }
  std::string File(std::string_view name) const { return dir_.File(name); }

  // Draws a picture in `machine`'s palette: `colour(x, y)` a pixel.
  void Draw(std::string_view name, ColourMachine machine, uint32_t width, uint32_t height,
            const std::function<uint8_t(uint32_t, uint32_t)>& colour) {
    std::string png;
    EncodePng([&](std::string_view bytes) { png += bytes; }, PngSize{width, height, std::nullopt},
              &PaletteOf(machine),
              [&](uint32_t y, std::span<uint8_t> row) {
                std::fill(row.begin(), row.end(), uint8_t{0});
                for (uint32_t x = 0; x < width; ++x)
                  row[x / 2] |= static_cast<uint8_t>(colour(x, y) << (x % 2 == 0 ? 4 : 0));
              });
    WriteFile(File(name), png);
  }

  ScopedTempDir dir_;
};

struct Screen {
  ColourMachine machine;
  const char* name;  // as --colour takes it
  const char* picture;
};
const Screen kScreens[] = {
    {ColourMachine::kZxSpectrum, "zx", QUILLO_SOURCE_DIR "/examples/zx-spectrum/screen.png"},
    {ColourMachine::kMsx, "msx", QUILLO_SOURCE_DIR "/examples/msx/screen.png"},
};

// Every form quillo writes in colour draws back to the picture, pixel for
// pixel: by its map where it has one, else as a sheet as wide as the
// picture. A tile source packs to the picture's own packed source.
TEST_F(QuilloColourTest, EveryFormDrawsThePictureBack) {
  struct Way {
    std::vector<std::string> options;
    bool mapped;
  };
  const Way ways[] = {{{}, false},
                      {{"--unique"}, true},
                      {{"--unique", "--syntax", "c"}, true},
                      {{"--unique", "--syntax", "pasmo", "--label", "screen"}, true},
                      {{"--unique", "--block", "16x16"}, true},
                      // A label that ends as the blocks after the tiles do
                      // still names the tiles.
                      {{"--label", "art_MAP"}, false},
                      {{"--unique", "--label", "art_INDEX"}, true},
                      {{"--unique", "--label", "art_COLOURS"}, true}};
  for (const Screen& screen : kScreens) {
    const testing::ColourPicture picture = ReadColourPicture(screen.picture, screen.machine);
    ASSERT_EQ(picture.width, 256u);
    for (const Way& way : ways) {
      std::string trace = screen.name;
      for (const std::string& option : way.options) trace += " " + option;
      SCOPED_TRACE(trace);
      const auto run = [&](std::vector<std::string> args, bool options = true) {
        args.insert(args.begin() + 1, {"-q", "-f", "--colour", screen.name});
        if (options) args.insert(args.end(), way.options.begin(), way.options.end());
        Ok(args);
      };
      const std::vector<std::string> as_wide =
          way.mapped ? std::vector<std::string>{} : std::vector<std::string>{"--columns", "32"};
      run({"pack", screen.picture, "-o", "packed.asm"});
      run({"source", screen.picture, "-o", "tiles.asm"});
      for (const char* form : {"packed.asm", "tiles.asm"}) {
        std::vector<std::string> png = {"png", form, "-o", "back.png"};
        png.insert(png.end(), as_wide.begin(), as_wide.end());
        run(png, false);
        EXPECT_EQ(ReadColourPicture(File("back.png"), screen.machine).colours, picture.colours) << form;
      }
      // --block's order is the source's own: packed again it stands.
      if (way.options.size() < 2 || way.options[1] != "--block") {
        run({"pack", "tiles.asm", "-o", "again.asm"});
        EXPECT_EQ(ReadFile(File("again.asm")), ReadFile(File("packed.asm")));
      }
    }
    // Binary tiles in colour: the patterns, then the colours.
    Ok({"bin", "-f", "--colour", screen.name, screen.picture, "-o", "tiles.bin"});
    EXPECT_EQ(ReadFile(File("tiles.bin")).size(),
              768u * (8 + (screen.machine == ColourMachine::kMsx ? 8 : 1)));
    Ok({"png", "-f", "--colour", screen.name, "--columns", "32", "tiles.bin", "-o", "back.png"});
    EXPECT_EQ(ReadColourPicture(File("back.png"), screen.machine).colours, picture.colours);
  }
}

// A C project's two files that include the header of colour blocks, and
// the data's file, link with gcc: the arrays and every constant are those
// --syntax bin writes into its files, and the data's file, which takes the
// header in, draws the picture back.
TEST_F(QuilloColourTest, TheColourHeaderLinksAndTheBinPartsAreItsArrays) {
  if (testing::RunProcess({.program = "sh", .args = {"-c", "command -v gcc"}}).status != 0)
    GTEST_SKIP() << "gcc is not installed";
  WriteFile(File("host.c"), R"(#include <stdio.h>
#include "screen.h"
const unsigned char *map_of(void);
int main(void) {
  printf("%d %d %d %d %d\n", screen_SIZE, screen_COLOURS_SIZE, screen_MAP_WIDTH, screen_MAP_HEIGHT,
         screen_MAP_SIZE);
  fwrite(screen, 1, screen_SIZE, stdout);
  fwrite(screen_COLOURS, 1, screen_COLOURS_SIZE, stdout);
  fwrite(map_of(), 1, screen_MAP_SIZE, stdout);
  return screen_TILES > 256;
}
)");
  WriteFile(File("other.c"), R"(#include "screen.h"
#include "screen.h"
const unsigned char *map_of(void);
const unsigned char *map_of(void) { return screen_MAP; }
)");
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Ok({"pack", "-q", "-f", "--syntax", "bin", "--colour", screen.name, "--unique", "--colours-out",
        "colours.bin", "--map-out", "map.bin", screen.picture, "-o", "tiles.bin"});
    Ok({"pack", "-q", "-f", "--syntax", "c", "--colour", screen.name, "--unique", "--label", "screen",
        screen.picture, "-o", "screen.c", "--header", "screen.h"});
    const Result linked = testing::RunProcess(
        {.program = "gcc",
         .args = {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-Wmissing-declarations", "-o",
                  "host", "host.c", "other.c", "screen.c"},
         .dir = dir_.path()});
    ASSERT_EQ(linked.status, 0) << linked.output << linked.errors;
    const Result ran = testing::RunProcess({.program = File("host"), .dir = dir_.path()});
    ASSERT_EQ(ran.status, 0) << ran.errors;
    const std::string tiles = ReadFile(File("tiles.bin"));
    const std::string colours = ReadFile(File("colours.bin"));
    const std::string map = ReadFile(File("map.bin"));
    std::string expected = std::to_string(tiles.size()) + " " + std::to_string(colours.size());
    expected += " 32 24 " + std::to_string(map.size()) + "\n";
    expected += tiles;
    expected += colours;
    expected += map;
    EXPECT_EQ(ran.output, expected);
    Ok({"png", "-f", "--colour", screen.name, "screen.c", "-o", "back.png"});
    EXPECT_EQ(ReadColourPicture(File("back.png"), screen.machine).colours,
              ReadColourPicture(screen.picture, screen.machine).colours);
  }
}

// Three cells of the Spectrum's: blue alone (all paper, 08h), red beside
// yellow (the darker ink, 32h), bright cyan over black (68h); the picture
// A B A / B A C keeps each once, in order of first coming, and its map.
uint8_t SmallScreen(uint32_t x, uint32_t y) {
  const char cell = "ABABAC"[y / 8 * 3 + x / 8];
  if (cell == 'A') return 1;
  if (cell == 'B') return x % 8 < 4 ? 2 : 6;
  return y % 8 < 4 ? 13 : 0;
}

TEST_F(QuilloColourTest, DistinctTilesTheirAttributesAndTheMap) {
  Draw("small.png", ColourMachine::kZxSpectrum, 24, 16, SmallScreen);
  const Result source = Quillo({"source", "--colour", "zx", "--unique", "--label", "art", "small.png"});
  ASSERT_EQ(source.status, 0) << source.errors;
  std::string rows;
  const auto tile = [&](int number, const std::vector<const char*>& bits) {
    rows += "; Tile " + std::to_string(number) + "\r\n";
    for (const char* row : bits) rows += std::string("              .db %") + row + "\r\n";
  };
  const char* blank = "00000000";
  const char* ink = "11111111";
  tile(0, {blank, blank, blank, blank, blank, blank, blank, blank});
  tile(1, std::vector<const char*>(8, "11110000"));
  tile(2, {blank, blank, blank, blank, ink, ink, ink, ink});
  EXPECT_EQ(source.output,
            ";small.png\r\n; Generated by TALVEN\r\n; colours: zx\r\n; map: 3x2\r\nart:\r\n" + rows +
                "art_TILES = 3\r\nart_COLOURS:\r\n .db 008h\r\n .db 032h\r\n .db 068h\r\n"
                "art_MAP_WIDTH = 3\r\nart_MAP_HEIGHT = 2\r\nart_MAP:\r\n"
                " .db 000h\r\n .db 001h\r\n .db 000h\r\n .db 001h\r\n .db 000h\r\n .db 002h\r\n");
  // pack: the same blocks after the packed patterns, as binary data lines.
  const Result packed = Quillo({"pack", "-q", "--colour", "zx", "--unique", "--label", "art", "small.png"});
  ASSERT_EQ(packed.status, 0) << packed.errors;
  EXPECT_NE(packed.output.find("; colours: zx\r\n; map: 3x2\r\nart_TILES = 3\r\nart:\r\n"),
            std::string::npos);
  EXPECT_TRUE(
      packed.output.ends_with("art_END:\r\nart_COLOURS:\r\n .db %00001000\r\n .db %00110010\r\n"
                              " .db %01101000\r\nart_COLOURS_END:\r\n"
                              "art_MAP_WIDTH = 3\r\nart_MAP_HEIGHT = 2\r\nart_MAP:\r\n"
                              " .db %00000000\r\n .db %00000001\r\n .db %00000000\r\n"
                              " .db %00000001\r\n .db %00000000\r\n .db %00000010\r\nart_MAP_END:\r\n"))
      << packed.output;
}

// Past 256 distinct tiles a map entry is 16 bits, low byte first, and the
// picture still draws back by it.
TEST_F(QuilloColourTest, MapEntriesTakeTwoBytesPast256Tiles) {
  std::mt19937 random(28);
  std::vector<uint8_t> pixels(size_t{136} * 128);  // 17 x 16 cells of black and white
  for (uint8_t& pixel : pixels) pixel = random() % 2 == 0 ? 0 : 7;
  const auto colour = [&](uint32_t x, uint32_t y) { return pixels[size_t{y} * 136 + x]; };
  Draw("many.png", ColourMachine::kZxSpectrum, 136, 128, colour);
  Ok({"pack", "-q", "--colour", "zx", "--unique", "--label", "many", "many.png", "-o", "many.asm"});
  const std::string text = ReadFile(File("many.asm"));
  ASSERT_NE(text.find("many_TILES = 272\r\n"), std::string::npos);
  const std::string map = text.substr(text.find("many_MAP:\r\n"));
  EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), 1 + 2 * 272 + 1);  // with many_MAP_END
  EXPECT_NE(map.find("many_MAP:\r\n .db %00000000\r\n .db %00000000\r\n .db %00000001\r\n .db %00000000\r\n"),
            std::string::npos);
  Ok({"png", "-f", "--colour", "zx", "many.asm", "-o", "back.png"});
  const testing::ColourPicture back = ReadColourPicture(File("back.png"), ColourMachine::kZxSpectrum);
  EXPECT_EQ(back.colours, pixels);
}

// A colour sheet with gaps between its cells and a border round them
// (green, a colour no cell has) reads with --spacing and --margin to the
// tiles and colours of the same sheet without them; a cell the machine
// cannot show is named where it stands in the gapped picture, and one
// read without the options is refused with the hint that reads it.
TEST_F(QuilloColourTest, GapsAndABorderAreLeftOutOfAColourSheet) {
  struct Case {
    ColourMachine machine;
    const char* name;
    std::function<uint8_t(uint32_t, uint32_t)> colour;  // of the gapless 24x16 sheet
  };
  const Case cases[] = {
      {ColourMachine::kZxSpectrum, "zx", SmallScreen},
      {ColourMachine::kMsx, "msx",
       [](uint32_t x, uint32_t y) -> uint8_t { return (x / 8 + y) % 3 == 0 ? 15 : (x % 8 < 3 ? 6 : 1); }},
  };
  constexpr uint32_t kSpacing = 2;
  constexpr uint32_t kMargin = 1;
  constexpr uint8_t kGreen = 4;  // the Spectrum's green, the MSX's dark blue: in no cell
  // The sheet's pixel at x, y, or the gaps' colour where a gap stands.
  const auto gapped = [&](const std::function<uint8_t(uint32_t, uint32_t)>& colour) {
    return [&colour](uint32_t x, uint32_t y) -> uint8_t {
      const auto tile_pixel = [](uint32_t at) -> std::optional<uint32_t> {
        if (at < kMargin || (at - kMargin) % (8 + kSpacing) >= 8) return std::nullopt;
        return (at - kMargin) / (8 + kSpacing) * 8 + (at - kMargin) % (8 + kSpacing);
      };
      const auto tx = tile_pixel(x);
      const auto ty = tile_pixel(y);
      return tx && ty ? colour(*tx, *ty) : kGreen;
    };
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto with_a_third_colour = [&c](uint32_t x, uint32_t y) -> uint8_t {
      if (x / 8 != 1 || y / 8 != 1 || x % 8 < 6) return c.colour(x, y);
      return x % 8 == 6 ? 2 : 3;  // red and magenta beside the cell's own
    };
    constexpr uint32_t kWidth = 2 * kMargin + 24 + 2 * kSpacing;
    constexpr uint32_t kHeight = 2 * kMargin + 16 + kSpacing;
    Draw("plain.png", c.machine, 24, 16, c.colour);
    Draw("gapped.png", c.machine, kWidth, kHeight, gapped(c.colour));
    Draw("bad.png", c.machine, kWidth, kHeight, gapped(with_a_third_colour));
    const auto spaced = [&](const std::string& input) {
      return Quillo({"pack", "--colour", c.name, "--unique", "--spacing", "2", "--margin", "1", input});
    };
    const Result plain = Quillo({"pack", "--colour", c.name, "--unique", "plain.png"});
    const Result gapless = spaced("gapped.png");
    ASSERT_EQ(plain.status, 0) << plain.errors;
    ASSERT_EQ(gapless.status, 0) << gapless.errors;
    EXPECT_EQ(gapless.output, plain.output);
    EXPECT_EQ(gapless.errors, plain.errors);  // the statistics, and no note
    const Result unspaced = Quillo({"pack", "--colour", c.name, "gapped.png"});
    EXPECT_EQ(unspaced.status, 1);
    EXPECT_NE(unspaced.errors.find("try --spacing 2 --margin 1)"), std::string::npos) << unspaced.errors;
    const Result bad = spaced("bad.png");
    EXPECT_EQ(bad.status, 1);
    const std::string place =
        c.machine == ColourMachine::kMsx ? "the 8x1 row at x 11, y 11 " : "the 8x8 cell at x 11, y 11 ";
    EXPECT_NE(bad.errors.find("quillo: bad.png: " + place), std::string::npos) << bad.errors;
  }
}

// A picture of one colour in every cell has no ink in colour, as its
// tiles are all paper: no note says so, as it would of the same picture
// read for its ink.
TEST_F(QuilloColourTest, AllPaperIsNoCauseForTheNoInkNote) {
  Draw("white.png", ColourMachine::kZxSpectrum, 16, 8, [](uint32_t, uint32_t) -> uint8_t { return 7; });
  const Result grey = Quillo({"source", "white.png"});
  ASSERT_EQ(grey.status, 0) << grey.errors;
  EXPECT_NE(grey.errors.find("no ink in any tile"), std::string::npos) << grey.errors;
  const Result colour = Quillo({"source", "--colour", "zx", "white.png"});
  ASSERT_EQ(colour.status, 0) << colour.errors;
  EXPECT_EQ(colour.errors, "");
}

// Colours a machine cannot show: status 1, nothing written, the first
// place named and how many more fail.
TEST_F(QuilloColourTest, RefusalsNameThePlaceAndCountTheRest) {
  struct Case {
    ColourMachine machine;
    const char* name;
    std::function<uint8_t(uint32_t, uint32_t)> colour;
    std::string message;  // the first fault, in full up to its colours
    std::string rest;     // how the message ends
  };
  // Row 1: a cell of all eight normal colours, then one of three.
  const auto two_bad = [](uint32_t x, uint32_t y) -> uint8_t {
    if (y / 8 != 1 || x / 8 < 2) return 0;
    return static_cast<uint8_t>(x / 8 == 2 ? x % 8 : x % 3);
  };
  // Row 0 from x 8: red beside bright yellow.
  const auto mixed = [](uint32_t x, uint32_t y) -> uint8_t {
    return x >= 8 && y < 8 ? (x % 2 == 0 ? 2 : 14) : 0;
  };
  // Pixel row 3, x 8 to 15: three colours; every other row blue.
  const auto msx_row = [](uint32_t x, uint32_t y) -> uint8_t {
    return static_cast<uint8_t>(y == 3 && x >= 8 && x < 16 ? x % 3 + 1 : 4);
  };
  const Case cases[] = {
      {ColourMachine::kZxSpectrum, "zx", two_bad,
       "quillo: bad.png: the 8x8 cell at x 16, y 8 has 8 colours (",
       "the Spectrum takes 2 a cell, and 1 other cell fails too\n"},
      {ColourMachine::kZxSpectrum, "zx", mixed,
       "quillo: bad.png: the 8x8 cell at x 8, y 0 mixes bright and normal colours (red D70000, bright yellow "
       "FFFF00)",
       "black with either, and 2 other cells fail too\n"},
      {ColourMachine::kMsx, "msx", msx_row,
       "quillo: bad.png: the 8x1 row at x 8, y 3 has 3 colours (black 000000, medium green 21C842, light "
       "green 5EDC78)",
       "the MSX takes 2 a row\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Draw("bad.png", c.machine, 32, 16, c.colour);
    const Result result = Quillo({"pack", "--colour", c.name, "bad.png", "-o", "bad.asm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.starts_with(c.message)) << result.errors;
    EXPECT_TRUE(result.errors.ends_with(c.rest)) << result.errors;
    EXPECT_FALSE(std::filesystem::exists(File("bad.asm")));
  }
}

// show --colour: colour codes at a terminal that takes them, 24-bit where
// COLORTERM says so, else 256 colours; plain half blocks into a pipe or at
// a terminal that takes none.
TEST_F(QuilloColourTest, ShowDrawsInColourWhereTheTerminalTakesIt) {
  Draw("small.png", ColourMachine::kZxSpectrum, 24, 16, SmallScreen);
  struct Case {
    bool terminal;
    std::optional<std::string> term, colorterm;
    std::string code;  // bright cyan's, as the first tile of row 2 draws it; empty: none
  };
  const Case cases[] = {{true, "xterm", "truecolor", "\x1b[38;2;0;255;255m"},
                        {true, "xterm", "24bit", "\x1b[38;2;0;255;255m"},
                        {true, "xterm-256color", std::nullopt, "\x1b[38;5;51m"},
                        {true, "dumb", "truecolor", ""},
                        {true, std::nullopt, std::nullopt, ""},
                        {false, "xterm", "truecolor", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term.value_or("no TERM") + (c.terminal ? " at a terminal" : " into a pipe"));
    testing::Command command{
        .program = QUILLO_QUILLO_BINARY, .args = {"show", "--colour", "zx", "small.png"}, .dir = dir_.path()};
    command.env = {{"TERM", c.term}, {"COLORTERM", c.colorterm}, {"LC_ALL", "C.UTF-8"}};
    command.output_on_terminal = c.terminal;
    const Result result = testing::RunProcess(command);
    ASSERT_EQ(result.status, 0) << result.errors;
    if (c.code.empty()) {
      // The patterns, ink as ink: the cells' halves and bottom halves.
      EXPECT_NE(result.output.find("████              ████              ████████"), std::string::npos)
          << result.output;
      EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
    } else {
      EXPECT_NE(result.output.find(c.code), std::string::npos) << result.output;
      // Every line that sets a colour sets the terminal's own back.
      std::istringstream lines(result.output);
      for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r')) line.pop_back();  // the terminal's own line end
        if (line.find('\x1b') != std::string::npos) {
          EXPECT_TRUE(line.ends_with("\x1b[0m")) << line;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillo
