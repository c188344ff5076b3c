// Tiles in colour at a terminal: the codes each colour takes, written only
// where a colour changes, and every line that set one set back at its end.
#include "pictures/colour_show.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo {
namespace {

std::string Show(const std::vector<ColourTile>& tiles, ColourMachine machine, TerminalColours colours) {
  std::string text;
  ColourTileShow show({}, machine, colours, [&](std::string_view bytes) { text += bytes; });
  show.Add(tiles);
  show.Finish();
  return text;
}

// Red ink on white paper (38h | 2, not bright): the top row's left half
// ink, the rest paper.
ColourTile RedOnWhite() {
  ColourTile tile;
  tile.pattern[0] = 0xF0;
  tile.colours[0] = 0x3A;
  return tile;
}

TEST(ColourShowTest, CodesOnlyWhereAColourChangesAndAResetAtEachLineEnd) {
  struct Case {
    TerminalColours colours;
    std::string red, white_ink, white_paper;
  };
  const Case cases[] = {
      {TerminalColours::kTrueColour, "\x1b[38;2;215;0;0m", "\x1b[38;2;215;215;215m",
       "\x1b[48;2;215;215;215m"},
      {TerminalColours::k256, "\x1b[38;5;160m", "\x1b[38;5;188m", "\x1b[48;5;188m"},
  };
  for (const Case& c : cases) {
    const std::string white_line = c.white_ink + c.white_paper + "▀▀▀▀▀▀▀▀\x1b[0m\n";
    std::string expected = c.red + c.white_paper;
    expected += "▀▀▀▀" + c.white_ink + "▀▀▀▀\x1b[0m\n";
    for (int line = 1; line < 4; ++line) expected += white_line;
    EXPECT_EQ(Show({RedOnWhite()}, ColourMachine::kZxSpectrum, c.colours), expected);
  }
}

// The MSX's transparent is the terminal's own background: a lower half
// under it, a blank where both are, and no blanks at a line's end; the
// column between two tiles is the terminal's own too.
TEST(ColourShowTest, TransparentTakesTheTerminalsOwnColour) {
  ColourTile tile;
  tile.pattern = {0xFF, 0xFF};  // rows 0 and 1 foreground, white on clear
  tile.colours = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
  ColourTile under = tile;
  under.pattern = {0x00, 0xFF};  // clear over white
  EXPECT_EQ(Show({tile, under}, ColourMachine::kMsx, TerminalColours::kTrueColour),
            "\x1b[38;2;255;255;255m\x1b[48;2;255;255;255m▀▀▀▀▀▀▀▀\x1b[49m ▄▄▄▄▄▄▄▄\x1b[0m\n\n\n\n");
}

}  // namespace
}  // namespace quillo
