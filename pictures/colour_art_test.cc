// The examples' colour screens, read as quillo reads a picture and held to
// their machines' rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/colour_picture.h"
#include "tiles/tile_colour.h"

namespace quillo {
namespace {

constexpr ColourMachine kZx = ColourMachine::kZxSpectrum;
constexpr ColourMachine kMsx = ColourMachine::kMsx;

using testing::ColourPicture;

// An empty picture is reported with its path but still returned, since gtest's ASSERT macros
// cannot be used in a function that returns a value. Callers that index the pixels must check the
// size first.
ColourPicture ReadColourPicture(const std::string& path, ColourMachine machine) {
  ColourPicture picture = testing::ReadColourPicture(path, machine);
  EXPECT_FALSE(picture.colours.empty()) << path;
  return picture;
}

// Copies the 8x8 cell whose top left pixel is (x, y). Nothing is checked against the picture's
// edges, so the whole cell must lie inside. In a picture 256 wide, the cell at (8, 16) takes its
// row 1, column 2 from index 17 * 256 + 10 = 4362.
TileColours CellAt(const ColourPicture& picture, uint32_t x, uint32_t y) {
  TileColours cell{};
  for (size_t row = 0; row < kTileBytes; ++row)
    for (size_t column = 0; column < kTileRowPixels; ++column)
      cell[row * kTileRowPixels + column] = picture.colours[(y + row) * picture.width + x + column];
  return cell;
}

// Each cell's tile, in reading order, and how often each tile comes.
struct Cut {
  std::vector<ColourTile> tiles;
  std::map<std::vector<uint8_t>, int> counts;
  ColourFaults faults;
};

// Width and height must be multiples of 8, or the last cells would read past the pixels.
Cut CutPicture(const ColourPicture& picture, ColourMachine machine) {
  Cut cut;
  for (uint32_t y = 0; y < picture.height; y += kTileBytes) {
    for (uint32_t x = 0; x < picture.width; x += kTileRowPixels) {
      const TileColours pixels = CellAt(picture, x, y);
      const ColourCell cell = ColourCellOf(machine, pixels);
      AddColourFaults(cut.faults, x, y, cell);
      // A cell with faults is recorded above but gives no tile, so it also leaves the tile count
      // short.
      if (cell.faults != 0) continue;
      EXPECT_TRUE(ColourNumbersOf(machine, cell.tile) == pixels) << "the cell at " << x << ", " << y;
      cut.tiles.push_back(cell.tile);
      // Pattern and colours together make the key, so the same shape in other colours counts as
      // another tile.
      std::vector<uint8_t> key(cell.tile.pattern.begin(), cell.tile.pattern.end());
      key.insert(key.end(), cell.tile.colours.begin(), cell.tile.colours.end());
      ++cut.counts[key];
    }
  }
  return cut;
}

struct Art {
  const char* picture;     // under the source tree
  const char* made_again;  // what its script wrote at build time
  ColourMachine machine;
};

const Art kArt[] = {
    {"examples/msx/screen.png", "msx_screen.png", kMsx},
    {"examples/zx-spectrum/screen.png", "zx_screen.png", kZx},
};

TEST(ColourArtTest, EveryCellKeepsItsMachinesRule) {
  for (const Art& art : kArt) {
    const ColourPicture picture =
        ReadColourPicture(std::string(QUILLO_SOURCE_DIR "/") + art.picture, art.machine);
    // These stop the test before cells are cut from a picture of another size; 32 cells across by
    // 24 down give the 768 tiles expected below.
    ASSERT_EQ(picture.width, 256U);
    ASSERT_EQ(picture.height, 192U);
    const Cut cut = CutPicture(picture, art.machine);
    EXPECT_EQ(ColourFaultsText(art.machine, cut.faults), "") << art.picture;
    EXPECT_EQ(cut.tiles.size(), 768U);
    // Repeats, as a screen's tiles have.
    EXPECT_LT(cut.counts.size(), cut.tiles.size() / 2) << art.picture;
    if (art.machine == kMsx) {
      EXPECT_LE(cut.counts.size(), 256U) << "the tiles of one third of Screen 2";
    }
  }
}

TEST(ColourArtTest, TheSpectrumScreenHasBrightAndNormalCells) {
  const ColourPicture picture = ReadColourPicture(QUILLO_SOURCE_DIR "/examples/zx-spectrum/screen.png", kZx);
  int bright = 0;
  int normal = 0;
  for (const ColourTile& tile : CutPicture(picture, kZx).tiles) {
    // A cell of black alone is neither.
    if ((tile.colours[0] & 0x3F) == 0) continue;
    // Bit 6 is the Spectrum's BRIGHT: 47h counts as bright, 07h as normal, and 40h was passed over
    // because its ink and paper bits are all 0.
    ++((tile.colours[0] & 0x40) != 0 ? bright : normal);
  }
  EXPECT_GT(bright, 50);
  EXPECT_GT(normal, 50);
}

TEST(ColourArtTest, EachScriptDrawsItsPictureAgain) {
  const std::filesystem::path made = QUILLO_COLOUR_ART_DIR;
  for (const Art& art : kArt) {
    // The skip leaves the whole test at the first missing picture, though one already compared
    // keeps its result.
    if (!std::filesystem::exists(made / art.made_again))
      GTEST_SKIP() << "no Python 3 to draw the pictures again";
    const ColourPicture kept =
        ReadColourPicture(std::string(QUILLO_SOURCE_DIR "/") + art.picture, art.machine);
    const ColourPicture again = ReadColourPicture((made / art.made_again).string(), art.machine);
    // Colour numbers are compared, not file bytes, so a PNG packed differently still passes.
    EXPECT_EQ(again.colours, kept.colours) << art.picture << " is not what its script draws";
  }
}

}  // namespace
}  // namespace quillo
