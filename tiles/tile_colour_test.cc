/*
 * Checks how 64 colour numbers become a tile's pattern and colour bytes on two machines, and how a
 * cell that breaks a machine's colour rule is reported. Fixed tables pin exact bytes, fault masks
 * and message texts, while two tests on seeded random cells hold ColourCellOf against
 * ColourNumbersOf, which goes the other way, and against a plain count of colours. Helpers turn
 * digit drawings into pixels and build random tiles with second forms that look the same. On the
 * Spectrum 0 and 8 are both black, so random pictures there are compared after ZxLook has folded 8
 * into 0.
 */
#include "tiles/tile_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {
namespace {

constexpr ColourMachine kZx = ColourMachine::kZxSpectrum;
constexpr ColourMachine kMsx = ColourMachine::kMsx;

// A tile drawn as 64 hex digits, a colour number each, row by row.
TileColours Drawn(std::string_view digits) {
  // A wrong length is reported but does not stop the helper, so the loop below checks both bounds;
  // a short drawing leaves its last pixels 0.
  EXPECT_EQ(digits.size(), kTilePixelCount);
  TileColours pixels{};
  for (size_t at = 0; at < pixels.size() && at < digits.size(); ++at) {
    const char digit = digits[at];
    // Digits past 9 must be capitals: 'E' gives 69 - 65 + 10 = 14, while 'e' would give 46, which
    // is no colour number.
    pixels[at] = static_cast<uint8_t>(digit <= '9' ? digit - '0' : digit - 'A' + 10);
  }
  return pixels;
}

std::string Hex(const Rgba& colour) {
  // Six digits and the closing zero take 7 of the 8 bytes. Alpha is left out, so a test that cares
  // about transparency has to check it separately.
  char text[8];
  std::snprintf(text, sizeof(text), "%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

// How a Spectrum picture looks: bright black is black.
TileColours ZxLook(TileColours pixels) {
  // From 0 to 15 just 0 and 8 have their low three bits clear, so 8 becomes 0 and a bright colour
  // such as 14 stays.
  for (uint8_t& pixel : pixels)
    if ((pixel & 7) == 0) pixel = 0;
  return pixels;
}

TEST(PaletteTest, HoldsEachMachinesColours) {
  const MachinePalette& zx = PaletteOf(kZx);
  EXPECT_EQ(Hex(zx[0]), "000000");
  EXPECT_EQ(Hex(zx[2]), "D70000");   // normal red
  EXPECT_EQ(Hex(zx[4]), "00D700");   // green
  EXPECT_EQ(Hex(zx[1]), "0000D7");   // blue
  EXPECT_EQ(Hex(zx[7]), "D7D7D7");   // white
  EXPECT_EQ(Hex(zx[8]), "000000");   // bright black is black
  EXPECT_EQ(Hex(zx[13]), "00FFFF");  // bright cyan
  EXPECT_EQ(Hex(zx[14]), "FFFF00");  // bright yellow
  for (const Rgba& colour : zx) EXPECT_EQ(colour.alpha, 255);

  // The list starts at colour 1, since transparent has no digits to compare: colour 15, white, is
  // msx[14].
  const std::vector<std::string> msx{"000000", "21C842", "5EDC78", "5455ED", "7D76FC",
                                     "D4524D", "42EBF5", "FC5554", "FF7978", "D4C154",
                                     "E6CE80", "21B03B", "C95BBA", "CCCCCC", "FFFFFF"};
  EXPECT_EQ(PaletteOf(kMsx)[0].alpha, 0);
  for (size_t colour = 1; colour < kMachineColours; ++colour) {
    EXPECT_EQ(Hex(PaletteOf(kMsx)[colour]), msx[colour - 1]) << colour;
    EXPECT_EQ(PaletteOf(kMsx)[colour].alpha, 255);
  }
  EXPECT_EQ(ColourName(kZx, 14), "bright yellow");
  EXPECT_EQ(ColourName(kZx, 8), "black");
  EXPECT_EQ(ColourName(kMsx, 0), "transparent");
  EXPECT_EQ(ColourName(kMsx, 4), "dark blue");
}

// One drawing with the bytes it must give. A Spectrum case writes one colour byte and the other
// seven are 0; the comparison covers all eight, so it also requires those zeros.
struct CellCase {
  const char* what;
  ColourMachine machine;
  std::string_view pixels;
  Tile pattern;
  Tile colours;
};

// Spectrum byte 0x70 is bright (0x40), paper 6 (0x30) and ink 0, so E, which is 8 + 6, is paper
// and black is ink. In an MSX byte the high four bits colour the set pixels: of two colours the
// higher number goes there, so a row of 4 and F gives 0xF4. In the borrowing case row 5 is plain
// D; the first byte holding D is row 4's 0xD2, where D is the foreground, so row 5 takes 0xD2 with
// pattern 0xFF. Row 0's colour 2 is the background of 0xF2, so its pattern is 0x00.
const CellCase kCells[] = {
    {"black on white is 38h, the ink black",
     kZx,
     "77777777"
     "70000007"
     "70777707"
     "70000007"
     "77777707"
     "70000007"
     "77777777"
     "77777777",
     {0x00, 0x7E, 0x42, 0x7E, 0x02, 0x7E, 0x00, 0x00},
     {0x38}},
    {"plain white is all paper, black ink",
     kZx,
     "7777777777777777777777777777777777777777777777777777777777777777",
     {},
     {0x38}},
    {"plain black is not bright",
     kZx,
     "0000000000000000000000000000000000000000000000000000000000000000",
     {},
     {0x00}},
    {"plain bright white",
     kZx,
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
     {},
     {0x78}},
    {"bright black is black",
     kZx,
     "8888888800000000888888880000000088888888000000008888888800000000",
     {},
     {0x00}},
    {"black goes with bright: black ink on bright yellow",
     kZx,
     "EEEEEEEE"
     "EE0000EE"
     "EE0000EE"
     "EEEEEEEE"
     "EEEEEEEE"
     "EE8888EE"
     "EE8888EE"
     "EEEEEEEE",
     {0x00, 0x3C, 0x3C, 0x00, 0x00, 0x3C, 0x3C, 0x00},
     {0x70}},
    {"two normal colours: the lower is ink",
     kZx,
     "66666666"
     "11111111"
     "66666666"
     "11111111"
     "66666666"
     "11111111"
     "66666666"
     "16161616",
     {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xAA},
     {0x31}},
    {"white on blue: F4h, white the foreground",
     kMsx,
     "44FFFF44"
     "4F4444F4"
     "4F4444F4"
     "4FFFFFF4"
     "4F4444F4"
     "4F4444F4"
     "4F4444F4"
     "44444444",
     {0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00},
     {0xF4, 0xF4, 0xF4, 0xF4, 0xF4, 0xF4, 0xF4, 0xF4}},
    {"a plain row borrows the first byte that has its colour",
     kMsx,
     "22222222"
     "2F2F2F2F"
     "2F2F2F2F"
     "FFFFFFFF"
     "2D2D2D2D"
     "DDDDDDDD"
     "12121212"
     "11111111",
     {0x00, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0x00},
     {0xF2, 0xF2, 0xF2, 0xF2, 0xD2, 0xD2, 0x21, 0x21}},
    {"a plain row with no byte to borrow is its colour on itself",
     kMsx,
     "77777777"
     "00000000"
     "FFFFFFFF"
     "01010101"
     "00000000"
     "EEEEEEEE"
     "EEEEEEEE"
     "77777777",
     {0x00, 0x00, 0x00, 0x55, 0x00, 0x00, 0x00, 0x00},
     {0x77, 0x10, 0xFF, 0x10, 0x10, 0xEE, 0xEE, 0x77}},
};

TEST(ColourCellTest, GivesEachCellsPatternAndColours) {
  for (const CellCase& each : kCells) {
    const ColourCell cell = ColourCellOf(each.machine, Drawn(each.pixels));
    EXPECT_EQ(cell.faults, 0U) << each.what;
    EXPECT_EQ(cell.tile.pattern, each.pattern) << each.what;
    EXPECT_EQ(cell.tile.colours, each.colours) << each.what;
  }
}

// The expected fault count and first fault of a drawing. A case with no faults leaves `first`
// empty, as it is not compared then.
struct FaultCase {
  const char* what;
  ColourMachine machine;
  std::string_view pixels;
  uint32_t faults;
  ColourFault first;
};

// Bit n of a mask stands for colour n: 0b1000101 is colours 0, 2 and 6. A Spectrum cell counts as
// one fault with row 0, while an MSX cell counts its failing rows, so the drawing with bad rows 3
// and 6 gives 2 and names row 3. With black, 2 and E together, both rules are broken and the third
// colour is the one reported.
const FaultCase kFaults[] = {
    {"a third colour",
     kZx,
     "0000000022222222666666660000000000000000000000000000000000000000",
     1,
     {ColourFaultKind::kThirdColour, 0, 0b1000101}},
    {"bright black is black, not a third colour",
     kZx,
     "0000000022222222888888880000000000000000000000000000000000000000",
     0,
     {}},
    {"bright beside normal",
     kZx,
     "2222222222222222EEEEEEEE2222222222222222222222222222222222222222",
     1,
     {ColourFaultKind::kBrightBesideNormal, 0, 0b100000000000100}},
    {"black, normal and bright: a third colour first",
     kZx,
     "22222222000000000000000000000000000000000000000000000000EEEEEEEE",
     1,
     {ColourFaultKind::kThirdColour, 0, 0b100000000000101}},
    {"two MSX rows with a third colour",
     kMsx,
     "44444444"
     "44444444"
     "4F4F4F4F"
     "4F4F4F40"
     "44444444"
     "44444444"
     "123F3F3F"
     "44444444",
     2,
     {ColourFaultKind::kThirdColour, 3, 0b1000000000010001}},
    {"transparent is a colour of its own",
     kMsx,
     "0000000000000000000000000000000000000000000000000000000000000012",
     1,
     {ColourFaultKind::kThirdColour, 7, 0b111}},
};

TEST(ColourCellTest, NamesWhatIsWrongWithACell) {
  for (const FaultCase& each : kFaults) {
    const ColourCell cell = ColourCellOf(each.machine, Drawn(each.pixels));
    EXPECT_EQ(cell.faults, each.faults) << each.what;
    if (each.faults != 0) {
      EXPECT_EQ(cell.first, each.first) << each.what;
    }
  }
}

// Builds a failed cell by hand, with no drawing behind it, so the text tests choose the row, mask
// and count freely. `colours` is a mask with bit n for colour n.
ColourCell FaultyCell(ColourFaultKind kind, uint8_t row, uint16_t colours, uint32_t faults = 1) {
  ColourCell cell;
  cell.faults = faults;
  cell.first = ColourFault{kind, row, colours};
  return cell;
}

// One ColourFaults takes the cells in turn and its text is read along the way, so the order of the
// calls matters: each expected text depends on the cells added before it.
TEST(ColourFaultsTest, SaysWhereTheFirstIsAndHowManyOthers) {
  ColourFaults faults;
  EXPECT_EQ(ColourFaultsText(kZx, faults), "");
  AddColourFaults(faults, 0, 0, ColourCell{});  // a cell that stands counts for nothing
  EXPECT_FALSE(faults.first);
  // Met out of reading order, as a reader cutting blocks meets them.
  AddColourFaults(faults, 40, 8, FaultyCell(ColourFaultKind::kBrightBesideNormal, 0, 0b100000000000100));
  EXPECT_EQ(ColourFaultsText(kZx, faults),
            "the 8x8 cell at x 40, y 8 mixes bright and normal colours (red D70000, bright yellow FFFF00); "
            "the Spectrum takes both bright or both normal a cell, black with either");
  // Same y as the cell before but a smaller x, so this one becomes the first and the earlier one
  // turns into the "1 other".
  AddColourFaults(faults, 16, 8, FaultyCell(ColourFaultKind::kThirdColour, 0, 0b1000101));
  EXPECT_EQ(ColourFaultsText(kZx, faults),
            "the 8x8 cell at x 16, y 8 has 3 colours (black 000000, red D70000, yellow D7D700); "
            "the Spectrum takes 2 a cell, and 1 other cell fails too");
  // This cell has the smallest x so far but lies lower, so it must not become the first: y is
  // compared before x. The next one, at y 0, does become the first.
  AddColourFaults(faults, 0, 16, FaultyCell(ColourFaultKind::kThirdColour, 0, 0b1000101));
  AddColourFaults(faults, 8, 0, FaultyCell(ColourFaultKind::kThirdColour, 0, 0b1110));
  EXPECT_EQ(faults.count, 4U);
  EXPECT_EQ(ColourFaultsText(kZx, faults),
            "the 8x8 cell at x 8, y 0 has 3 colours (blue 0000D7, red D70000, magenta D700D7); "
            "the Spectrum takes 2 a cell, and 3 other cells fail too");
}

TEST(ColourFaultsTest, NamesAnMsxRowByItsPixels) {
  ColourFaults faults;
  // Cell (8, 0) fails at its row 5, cell (16, 0) at rows 2 and 6: the first
  // in reading order is row 2 of the second.
  AddColourFaults(faults, 8, 0, FaultyCell(ColourFaultKind::kThirdColour, 5, 0b1000000000010011));
  // The last argument says that two rows of this cell fail. With the one from the cell before that
  // makes 3 faults, hence "2 other rows" after the one named. The mask holds colours 0, 4, 7 and
  // 15.
  AddColourFaults(faults, 16, 0,
                  FaultyCell(ColourFaultKind::kThirdColour, 2, 0b1000000000010001 | 1U << 7, 2));
  EXPECT_EQ(ColourFaultsText(kMsx, faults),
            "the 8x1 row at x 16, y 2 has 4 colours (transparent, dark blue 5455ED, cyan 42EBF5, "
            "white FFFFFF); the MSX takes 2 a row, and 2 other rows fail too");
  // Both cells fail at pixel row 184 + 7 = 191, so the smaller x decides which is named. The
  // single other row also checks the singular wording.
  ColourFaults one;
  AddColourFaults(one, 0, 184, FaultyCell(ColourFaultKind::kThirdColour, 7, 0b111));
  AddColourFaults(one, 248, 184, FaultyCell(ColourFaultKind::kThirdColour, 7, 0b111));
  EXPECT_EQ(ColourFaultsText(kMsx, one),
            "the 8x1 row at x 0, y 191 has 3 colours (transparent, black 000000, medium green 21C842); "
            "the MSX takes 2 a row, and 1 other row fails too");
}

// A tile of random bytes in any of the forms that look alike, the flash bit
// clear.
ColourTile RandomTile(ColourMachine machine, std::mt19937& random) {
  ColourTile tile;
  for (TileRow& row : tile.pattern) {
    const uint32_t kind = random() % 4;  // plain rows and cells are common: give them a good share
    row = static_cast<TileRow>(kind == 0 ? 0x00 : kind == 1 ? 0xFF : random());
  }
  if (machine == kZx) {
    // The mask 0x7F keeps bright, paper and ink and clears bit 7, the flash bit.
    tile.colours[0] = static_cast<uint8_t>(random() & 0x7F);
    // Half of the Spectrum tiles are made wholly ink or wholly paper; eight rows drawn separately
    // would hardly ever agree.
    if (random() % 2 != 0) tile.pattern.fill(random() % 2 != 0 ? 0xFF : 0x00);
  } else {
    // A quarter of the bytes are 0x44, the same colour in front and behind, which makes a row
    // plain even when its pattern is mixed.
    for (uint8_t& byte : tile.colours) byte = static_cast<uint8_t>(random() % 4 == 0 ? 0x44 : random());
  }
  return tile;
}

// Another form of `tile` that looks the same: ink and paper swapped and the
// pattern inverted, the colour no pixel shows changed, bright changed where
// every pixel is black.
ColourTile LookAlike(ColourMachine machine, ColourTile tile, std::mt19937& random) {
  if (machine == kZx) {
    uint32_t attribute = tile.colours[0];
    if (random() % 2 != 0) {
      // Swaps ink and paper and keeps bright: 0x42, ink 2 on paper 0, becomes 0x50, ink 0 on paper
      // 2. Inverting the pattern as well leaves each pixel its colour.
      attribute = (attribute & 0x40U) | (attribute & 7U) << 3 | (attribute >> 3 & 7U);
      for (TileRow& row : tile.pattern) row = static_cast<TileRow>(~row);
    }
    // Must come after the swap, which can turn an all-paper tile into an all-ink one; the colour
    // to replace depends on the pattern as it is now.
    const bool all_ink = tile.pattern == Tile{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (tile.pattern == Tile{}) attribute = (attribute & ~7U) | (random() & 7U);
    if (all_ink) attribute = (attribute & ~0x38U) | (random() & 7U) << 3;
    // Takes just the colour bits that some pixel shows. If they are 0 the tile is wholly black and
    // bright may flip: with an empty pattern 0x05 shows paper 0 and becomes 0x45. A mixed pattern
    // needs both ink and paper 0 for that.
    const uint32_t shown = tile.pattern == Tile{} ? attribute >> 3 & 7U
                           : all_ink              ? attribute & 7U
                                                  : attribute & 0x3FU;
    if (shown == 0) attribute ^= 0x40U;
    tile.colours[0] = static_cast<uint8_t>(attribute);
    return tile;
  }
  // Each MSX row has its own colour byte, so each is swapped or not by itself: 0xF4 with pattern
  // 0x3C may become 0x4F with 0xC3.
  for (size_t row = 0; row < kTileBytes; ++row) {
    uint32_t byte = tile.colours[row];
    if (random() % 2 != 0) {
      byte = (byte & 15U) << 4 | byte >> 4;
      tile.pattern[row] = static_cast<TileRow>(~tile.pattern[row]);
    }
    // A row of clear bits shows just the low four bits, so the high four can be replaced; a row of
    // set bits is the reverse.
    if (tile.pattern[row] == 0x00) byte = (byte & 15U) | (random() & 15U) << 4;
    if (tile.pattern[row] == 0xFF) byte = (byte & 0xF0U) | (random() & 15U);
    tile.colours[row] = static_cast<uint8_t>(byte);
  }
  return tile;
}

TEST(ColourCellTest, CellsThatLookTheSameGiveTheSameBytes) {
  // A fixed seed gives the same tiles on each run, so a failing trial number can be reached again.
  std::mt19937 random(28);
  for (const ColourMachine machine : {kZx, kMsx}) {
    const auto look = [machine](const TileColours& pixels) {
      return machine == kZx ? ZxLook(pixels) : pixels;
    };
    for (int trial = 0; trial < 20000; ++trial) {
      const ColourTile one = RandomTile(machine, random);
      const ColourTile other = LookAlike(machine, one, random);
      const TileColours pixels = ColourNumbersOf(machine, one);
      // Tests the helper first: if LookAlike changed the picture, the comparison of bytes below
      // would mean nothing.
      ASSERT_EQ(look(ColourNumbersOf(machine, other)), look(pixels)) << "the two forms look alike";
      const ColourCell cell = ColourCellOf(machine, pixels);
      ASSERT_EQ(cell.faults, 0U);
      // Drawn back, the bytes give the same picture, and the other form the same bytes.
      ASSERT_EQ(ColourNumbersOf(machine, cell.tile), look(pixels));
      const ColourCell again = ColourCellOf(machine, ColourNumbersOf(machine, other));
      ASSERT_EQ(again.tile, cell.tile) << "trial " << trial;
    }
  }
}

// Random cells of one to three colours, any of the sixteen, each row taking
// one to three of them: a rule's refusals and its tiles against a plain
// count of colours.
TEST(ColourCellTest, RefusesJustTheCellsThatBreakTheRule) {
  std::mt19937 random(27);
  for (int trial = 0; trial < 20000; ++trial) {
    // The three picks may repeat, and 0 and 8 may both come up, so the true number of colours is
    // counted from the pixels below and not taken from `colours`.
    const std::array<uint8_t, 3> palette{static_cast<uint8_t>(random() % 16),
                                         static_cast<uint8_t>(random() % 16),
                                         static_cast<uint8_t>(random() % 16)};
    const uint32_t colours = 1 + random() % 3;
    TileColours pixels{};
    for (size_t row = 0; row < kTileBytes; ++row) {
      const uint32_t first = random() % colours;
      // A row draws from `across` neighbouring entries starting at `first`, wrapping round: with 3
      // colours, first 2 and across 2 it uses entries 2 and 0. So rows of one or two colours turn
      // up inside cells of three.
      const uint32_t across = 1 + random() % colours;
      for (size_t x = 0; x < kTileRowPixels; ++x)
        pixels[row * kTileRowPixels + x] = palette[(first + random() % across) % colours];
    }
    // Folds 8 into 0 before counting, so the two blacks are one colour and count as neither bright
    // nor normal in the tests below.
    const TileColours zx_look = ZxLook(pixels);
    const std::set<uint8_t> held(zx_look.begin(), zx_look.end());
    const bool bright = std::any_of(held.begin(), held.end(), [](uint8_t colour) { return colour > 8; });
    const bool normal =
        std::any_of(held.begin(), held.end(), [](uint8_t colour) { return colour > 0 && colour < 8; });
    const ColourCell zx = ColourCellOf(kZx, pixels);
    // The number of colours is tested before brightness, as ColourCellOf must do: 0, 2 and 14
    // together are a third colour, not a bright one beside a normal one.
    if (held.size() > 2) {
      ASSERT_EQ(zx.faults, 1U);
      ASSERT_EQ(zx.first.kind, ColourFaultKind::kThirdColour);
    } else if (bright && normal) {
      ASSERT_EQ(zx.faults, 1U);
      ASSERT_EQ(zx.first.kind, ColourFaultKind::kBrightBesideNormal);
    } else {
      ASSERT_EQ(zx.faults, 0U);
      ASSERT_EQ(ColourNumbersOf(kZx, zx.tile), zx_look);
    }
    // The MSX count uses the pixels as drawn, where 0 and 8 are two different colours, and goes
    // row by row: a cell of three colours passes if no single row holds more than two.
    uint32_t bad_rows = 0;
    std::optional<uint8_t> first_bad;
    for (size_t row = 0; row < kTileBytes; ++row) {
      const auto begin = pixels.begin() + static_cast<ptrdiff_t>(row * kTileRowPixels);
      if (std::set<uint8_t>(begin, begin + kTileRowPixels).size() <= 2) continue;
      ++bad_rows;
      if (!first_bad) first_bad = static_cast<uint8_t>(row);
    }
    const ColourCell msx = ColourCellOf(kMsx, pixels);
    ASSERT_EQ(msx.faults, bad_rows);
    if (bad_rows != 0) {
      ASSERT_EQ(msx.first.row, *first_bad);
    } else {
      ASSERT_EQ(ColourNumbersOf(kMsx, msx.tile), pixels);
    }
  }
}

TEST(ColourCellTest, DrawsATileBackInItsColours) {
  ColourTile tile;
  // Just the first and last pixels are set, so indexes 0 and 63 show the ink and index 1 the
  // paper. The pattern stays the same while the colours change below.
  tile.pattern = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
  tile.colours = {0x32};  // bright off, paper yellow, ink red
  const auto zx = DrawColourTile(kZx, tile);
  EXPECT_EQ(Hex(zx[0]), "D70000");
  EXPECT_EQ(Hex(zx[1]), "D7D700");
  EXPECT_EQ(Hex(zx[63]), "D70000");
  tile.colours = {0x42};  // bright, paper black, ink red
  EXPECT_EQ(Hex(DrawColourTile(kZx, tile)[0]), "FF0000");
  EXPECT_EQ(DrawColourTile(kZx, tile)[1], (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(ColourNumbersOf(kZx, tile)[0], 10);
  EXPECT_EQ(ColourNumbersOf(kZx, tile)[1], 0);  // as a black pixel has it, bright or not

  // Row 0 is white on transparent, row 7 black on colour 14. Pixel 56 starts row 7 with a clear
  // bit and so shows 14, CCCCCC, and pixel 63 has its set bit and shows black.
  tile.colours = {0xF0, 0, 0, 0, 0, 0, 0, 0x1E};
  const auto msx = DrawColourTile(kMsx, tile);
  EXPECT_EQ(Hex(msx[0]), "FFFFFF");
  EXPECT_EQ(msx[1].alpha, 0);  // transparent
  EXPECT_EQ(Hex(msx[56]), "CCCCCC");
  EXPECT_EQ(Hex(msx[63]), "000000");
}

}  // namespace
}  // namespace quillo
