#include "pictures/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/png_codec.h"
#include "testing/run_failure.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;
using testing::RunFailureOf;

// The pictures make_test_pngs.py wrote at build time, with their tiles.
const std::filesystem::path kCases = QUILLO_PNG_CASES_DIR;

ReadBytes ReaderOf(const std::string& bytes) {
  // Short reads of a few bytes at a time put chunk edges anywhere.
  return [&bytes, offset = size_t{0}](uint8_t* buffer, size_t size) mutable {
    const size_t count = std::min({size, size_t{7}, bytes.size() - offset});
    std::copy_n(bytes.data() + offset, count, buffer);
    offset += count;
    return count;
  };
}

// Joins the bands into one string, so callers compare tile order and content but not where one
// band ends.
std::string TilesOf(const std::string& png, const PictureReading& reading = {}) {
  std::string tiles;
  ReadPngTiles(ReaderOf(png), "art.png", reading,
               [&](std::span<const uint8_t> some) { tiles.append(some.begin(), some.end()); });
  return tiles;
}

std::string SheetOf(const std::string& tiles, const SheetLayout& layout = {}) {
  std::string png;
  SheetTiles gathered(layout, "tiles.bin");
  // In pieces, as they come from a reader.
  for (size_t at = 0; at < tiles.size(); at += 3 * kTileBytes)
    gathered.Add(std::span(reinterpret_cast<const uint8_t*>(tiles.data()) + at,
                           std::min(3 * kTileBytes, tiles.size() - at)));
  WriteSheet(gathered.Set(), layout, "tiles.bin", [&](std::string_view bytes) { png += bytes; });
  return png;
}

PngSize SizeOf(const std::string& png) {
  PngSize size;
  DecodePng(
      ReaderOf(png), "sheet.png", [&](const PngSize& header) { size = header; },
      [](const PixelFormat&, const PixelRow&) {});
  return size;
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomTiles(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string tiles(count * kTileBytes, '\0');
  for (char& byte : tiles) byte = static_cast<char>(random());
  return tiles;
}

class GeneratedPngTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests need no check of their own.
  void SetUp() override {
    if (!std::filesystem::exists(kCases / "cases.txt"))
      GTEST_SKIP() << "no Python 3 to write the test pictures";
  }
};

// Each case's picture, and the same tiles apart in gaps and a border whose
// pixels hold any value, give the tiles make_test_pngs.py worked out, read
// by each rule; in blocks of two tiles down as well, the same tiles both.
TEST_F(GeneratedPngTest, EveryColourTypeDepthAndInterlacingGivesItsTilesWithGapsOrWithout) {
  std::istringstream cases(ReadFile((kCases / "cases.txt").string()));
  std::string name;
  BlockSize block;
  TileGaps gaps;
  int count = 0;
  while (cases >> name >> block.width >> block.height >> gaps.spacing >> gaps.margin) {
    const auto tiles = [&](const char* suffix) { return ReadFile((kCases / (name + suffix)).string()); };
    const std::string gapless = tiles(".png");
    const std::string gapped = tiles(".gapped.png");
    for (const auto& [png, its_gaps] : {std::pair{gapless, TileGaps{}}, std::pair{gapped, gaps}}) {
      SCOPED_TRACE(name + " at spacing " + std::to_string(its_gaps.spacing) + ", margin " +
                   std::to_string(its_gaps.margin));
      EXPECT_EQ(TilesOf(png, {.invert = false, .block = block, .gaps = its_gaps}), tiles(".tiles"));
      EXPECT_EQ(TilesOf(png, {.invert = true, .block = block, .gaps = its_gaps}), tiles(".inverted.tiles"));
      EXPECT_EQ(TilesOf(png, {.invert = false, .threshold = 25, .block = block, .gaps = its_gaps}),
                tiles(".t25.tiles"));
      EXPECT_EQ(TilesOf(png, {.invert = true, .threshold = 75, .block = block, .gaps = its_gaps}),
                tiles(".t75.inverted.tiles"));
    }
    constexpr BlockSize kTwoDown{8, 16};
    EXPECT_EQ(TilesOf(gapped, {.block = kTwoDown, .gaps = gaps}), TilesOf(gapless, {.block = kTwoDown}))
        << name;
    ++count;
  }
  EXPECT_GT(count, 0) << "cases.txt lists no case";
}

TEST_F(GeneratedPngTest, BadPicturesAreRefusedWithWhatIsWrong) {
  const struct {
    const char* file;
    PictureReading reading;
    const char* message;
  } cases[] = {
      {"bad_30x16.png", {}, "30x16 pixels; width and height must be multiples of 8"},
      {"bad_24x12.png", {}, "24x12 pixels; width and height must be multiples of 8"},
      {"blocks16x16.png",
       {.block = {16, 24}},
       "32x32 pixels; width and height must be multiples of the 16x24 block"},
      {"bad_huge.png", {}, "16384x16384 pixels; a picture may have at most 67108864 pixels"},
      {"bad_cut_short.png", {}, "the PNG file is cut short"},
      {"bad_damaged.png", {}, "damaged PNG file ("},
      {"bad_palette_index.png", {}, "damaged PNG file (a palette index past the palette)"},
      {"bad_tiles_text.png", {}, "damaged PNG file (its Tiles text chunk holds no tile count)"},
      {"grey8.png",
       {.gaps = {1, 0}},
       "24x16 pixels; at --spacing 1, width and height must be whole tiles of 8 with 1 between: 8, 17, 26, "
       "... pixels, or 9, 18, 27, ... with a gap after each"},
      {"spaced_between.png",
       {.block = {16, 16}, .gaps = {1, 0}},
       "44x26 pixels; its 5x3 tiles make no whole number of 16x16 blocks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string png = ReadFile((kCases / c.file).string());
    const RunFailure failure = RunFailureOf([&] { TilesOf(png, c.reading); });
    EXPECT_EQ(failure.failure, Failure::kBadInput);
    EXPECT_EQ(failure.file, "art.png");
    EXPECT_TRUE(failure.message.starts_with(c.message)) << failure.message;
  }
}

// A picture of a size that tiles with gaps would make, whose gaps hold one
// value, gets the layout that would read it; one that merely has the wrong
// size (gaps of two values, the hinted layout refused by its blocks) gets
// the size alone.
TEST_F(GeneratedPngTest, ASizeThatGapsWouldMakeGetsAHintOnlyWhereTheGapsShowIt) {
  const std::string multiples = " pixels; width and height must be multiples of 8";
  const struct {
    const char* file;
    PictureReading reading;
    std::string message;
  } cases[] = {
      {"spaced_between",
       {},
       "44x26" + multiples + " (looks like 5x3 tiles with 1-pixel gaps: try --spacing 1)"},
      {"spaced_after",
       {},
       "45x27" + multiples + " (looks like 5x3 tiles with a 1-pixel gap after each: try --spacing 1)"},
      {"spaced_bordered",
       {},
       "48x30" + multiples +
           " (looks like 5x3 tiles with 1-pixel gaps and a 2-pixel border: try --spacing 1 --margin 2)"},
      {"bordered", {}, "46x30" + multiples + " (looks like 5x3 tiles with a 3-pixel border: try --margin 3)"},
      {"spaced_between",
       {.gaps = {0, 2}},
       "44x26 pixels; at --margin 2, width and height must be whole tiles of 8 with 2 around: 12, 20, 28, "
       "... "
       "pixels (looks like 5x3 tiles with 1-pixel gaps: try --spacing 1 --margin 0)"},
      {"spaced_noisy", {}, "44x26" + multiples},
      {"spaced_between", {.block = {16, 16}}, "44x26" + multiples},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string png = ReadFile((kCases / (std::string(c.file) + ".png")).string());
    EXPECT_EQ(RunFailureOf([&] { TilesOf(png, c.reading); }).message, c.message);
  }
  // Read as the hint says, each gives its tiles.
  const struct {
    const char* file;
    TileGaps gaps;
  } hinted[] = {{"spaced_between", {1, 0}},
                {"spaced_after", {1, 0}},
                {"spaced_bordered", {1, 2}},
                {"bordered", {0, 3}}};
  for (const auto& c : hinted) {
    EXPECT_EQ(TilesOf(ReadFile((kCases / (std::string(c.file) + ".png")).string()), {.gaps = c.gaps}),
              ReadFile((kCases / (std::string(c.file) + ".tiles")).string()))
        << c.file;
  }
}

TEST(PictureTest, NotAPngIsSaidSo) {
  // The text is longer than the eight signature bytes, so it is judged by content; the empty input
  // below ends before there is anything to compare.
  const RunFailure failure = RunFailureOf([] { TilesOf("GIF89a and more bytes than a signature"); });
  EXPECT_EQ(failure.message, "not a PNG file");
  EXPECT_EQ(RunFailureOf([] { TilesOf(""); }).message, "the PNG file is cut short");
}

TEST(PictureTest, AFileCutShortAnywhereIsSaidSo) {
  const std::string sheet = SheetOf(RandomTiles(40, 2));
  // In the signature, the header, the count's text chunk, the image data,
  // the end chunk, to the last byte of its check value.
  for (size_t length = 0; length < sheet.size(); ++length) {
    const RunFailure failure = RunFailureOf([&] { TilesOf(sheet.substr(0, length)); });
    EXPECT_EQ(failure.message, "the PNG file is cut short") << length << " of " << sheet.size() << " bytes";
  }
}

TEST(PictureTest, TheThresholdMovesTheCutOffFromNothingToEverything) {
  // A 1-bit sheet: black is luminance 0, white 65535.
  const std::string tiles = RandomTiles(3, 4);
  const std::string sheet = SheetOf(tiles);
  std::string inverted = tiles;
  for (char& byte : inverted) byte = static_cast<char>(~byte);
  const struct {
    uint32_t threshold;
    bool invert;
    std::string tiles;
  } cases[] = {
      {0, false, std::string(tiles.size(), '\0')},  // nothing is below 0
      {1, false, tiles},                            // black is
      {99, false, tiles},                           // white is not below 99 %
      {100, false, std::string(tiles.size(), '\xff')},
      {0, true, std::string(tiles.size(), '\xff')},
      {100, true, std::string(tiles.size(), '\0')},
      {50, true, inverted},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TilesOf(sheet, {.invert = c.invert, .threshold = c.threshold, .block = {}}), c.tiles)
        << c.threshold << (c.invert ? " inverted" : "");
}

// A picture whose tiles have no ink says why, from every pixel; one with
// ink anywhere, even in its last row, says nothing.
TEST(PictureTest, APictureWithoutInkSaysWhy) {
  const auto note = [](const std::string& png, const PictureReading& reading) {
    return ReadPngTiles(ReaderOf(png), "art.png", reading, [](std::span<const uint8_t>) {});
  };
  const std::string blank = SheetOf(std::string(2 * kTileBytes, '\0'));
  EXPECT_EQ(note(blank, {}), "no ink in any tile: every pixel is the same shade");
  EXPECT_EQ(note(blank, {.invert = true}), "");
  std::string last_row(2 * kTileBytes, '\0');
  last_row.back() = 1;
  EXPECT_EQ(note(SheetOf(last_row), {}), "");
  EXPECT_EQ(note(SheetOf(last_row), {.threshold = 0}),
            "no ink in any tile: --threshold 0 takes no pixel as ink");
}

TEST(PictureTest, ReadFailureOfTheInputPassesThrough) {
  const ReadBytes failing = [](uint8_t*, size_t) -> size_t {
    Fail(Failure::kAccessError, kOpReadInput, 5, "art.png");
  };
  const RunFailure failure =
      RunFailureOf([&] { ReadPngTiles(failing, "art.png", {}, [](std::span<const uint8_t>) {}); });
  EXPECT_EQ(failure.failure, Failure::kAccessError);
  EXPECT_EQ(failure.operation, kOpReadInput);
}

TEST(SheetTest, ReadingASheetBackGivesExactlyItsTiles) {
  // 16 tiles fill one default row exactly, while 17 leave 15 blank cells that only the recorded
  // count can drop.
  for (const size_t count : {1, 5, 16, 17, 40}) {
    for (const uint32_t columns : {16U, 5U, 1U}) {
      SCOPED_TRACE(std::to_string(count) + " tiles, " + std::to_string(columns) + " columns");
      const std::string tiles = RandomTiles(count, static_cast<unsigned>(count * 100 + columns));
      EXPECT_EQ(TilesOf(SheetOf(tiles, {.columns = columns})), tiles);
    }
  }
}

TEST(SheetTest, LayoutAndSizeFollowTheColumnsAndScale) {
  // In the last case two tiles give two columns of 32-pixel cells, hence 64x32.
  const struct {
    size_t tiles;
    SheetLayout layout;
    uint32_t width;
    uint32_t height;
  } cases[] = {
      {20, {}, 128, 16},                         // 16 columns by default
      {3, {}, 24, 8},                            // fewer columns for fewer tiles
      {7, {.columns = 3}, 24, 24},               // a last row part filled
      {2, {.columns = 16, .scale = 4}, 64, 32},  // each pixel 4x4
  };
  for (const auto& c : cases) {
    const PngSize size = SizeOf(SheetOf(RandomTiles(c.tiles, 1), c.layout));
    EXPECT_EQ(size.width, c.width) << c.tiles;
    EXPECT_EQ(size.height, c.height) << c.tiles;
  }
}

TEST(SheetTest, IsOneBitGreyWithInkBlackOnWhite) {
  // The length is passed because the literal holds zero bytes, at which a plain conversion to
  // string would stop.
  const std::string png = SheetOf(std::string("\x80\0\0\0\0\0\0\x01", 8));
  // IHDR: width, height, bit depth 1, colour type 0 (grey).
  ASSERT_GE(png.size(), 33U);
  // The signature takes 8 bytes and the chunk length 4, so the type is at 12 and the data at 16;
  // width and height fill 8 more, putting the depth at 24 and the colour type at 25.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png[24], 1);
  EXPECT_EQ(png[25], 0);
  // Inverted reading sees white as ink: the complement of every bit.
  EXPECT_EQ(TilesOf(png, {.invert = true, .block = {}}), std::string("\x7f\xff\xff\xff\xff\xff\xff\xfe", 8));
}

TEST(SheetTest, ScaledSheetDrawsEachPixelAsASquare) {
  // One tile at scale 2 is four tiles when read: its quadrants, each pixel doubled.
  const std::string tile("\xc0\x00\x00\x00\x00\x00\x00\x01", 8);
  // Four tiles of eight bytes in reading order. 0xc0 doubled is 0xf0 in rows 0 and 1; the last
  // pixel becomes columns 14 and 15 of rows 14 and 15, which is 0x03 in rows 6 and 7 of the tile
  // at byte 24.
  std::string expected(32, '\0');
  expected[0] = expected[1] = '\xf0';            // top left: the two pixels of row 0
  expected[24 + 6] = expected[24 + 7] = '\x03';  // bottom right: the pixel of row 7
  EXPECT_EQ(TilesOf(SheetOf(tile, {.columns = 16, .scale = 2})), expected);
}

TEST(SheetTest, SheetWithoutTileCountGivesEveryCell) {
  std::string png;
  EncodePng([&](std::string_view bytes) { png += bytes; }, PngSize{16, 16, std::nullopt}, nullptr,
            [](uint32_t, std::span<uint8_t> row) { std::fill(row.begin(), row.end(), uint8_t{0xFF}); });
  EXPECT_EQ(TilesOf(png), std::string(4 * kTileBytes, '\0'));
}

TEST(SheetTest, NothingToDrawOrTooLargeIsRefused) {
  EXPECT_EQ(RunFailureOf([] { SheetOf(""); }).message, "no tiles to draw");
  EXPECT_EQ(
      RunFailureOf([] { SheetOf(RandomTiles(1, 1), {.columns = 1, .scale = 1025}); }).message,
      "more than 0 tiles, the most a sheet holds at --columns 1 and --scale 1025 (a picture may have at "
      "most 67108864 pixels)");
}

TEST(SheetTest, TheMostTilesASheetHoldsFillItsPixels) {
  const struct {
    SheetLayout layout;
    uint64_t tiles;
  } cases[] = {
      {{.columns = 16, .scale = 1}, 1048576},  // 128 x 524288 pixels
      {{.columns = 1024, .scale = 1}, 1048576},
      {{.columns = 1000, .scale = 1}, 1048000},  // whole rows of 1000
      {{.columns = 16, .scale = 64}, 256},       // cells of 512 x 512
      {{.columns = 1024, .scale = 64}, 256},     // fewer than a row: one row of them
      {{.columns = 3, .scale = 64}, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SheetTileLimit(c.layout), c.tiles) << c.layout.columns << " " << c.layout.scale;
    EXPECT_LE(c.tiles * 64 * c.layout.scale * c.layout.scale, kMaxPicturePixels);
  }
  // One past the most is refused as it comes, before the rest is read.
  SheetTiles tiles({.columns = 16, .scale = 64}, "zero.bin");
  tiles.Add(std::span(reinterpret_cast<const uint8_t*>(RandomTiles(256, 1).data()), 256 * kTileBytes));
  const std::string one = RandomTiles(1, 2);
  EXPECT_EQ(
      RunFailureOf([&] { tiles.Add(std::span(reinterpret_cast<const uint8_t*>(one.data()), 8)); }).message,
      "more than 256 tiles, the most a sheet holds at --columns 16 and --scale 64 (a picture may have at "
      "most 67108864 pixels)");
}

}  // namespace
}  // namespace quillo
