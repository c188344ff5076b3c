/*
 * Checks, with GoogleTest, the three decisions behind coloured output: what a terminal takes,
 * which palette number stands for a colour, and what text is appended for it. Each test loops over
 * a table of cases with EXPECT_EQ, so a failing case does not keep the later ones from running.
 */
#include "pictures/terminal_colour.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo {
namespace {

TEST(TerminalColourTest, TakesColourWhereTheTerminalSaysItDoes) {
  struct Case {
    bool terminal;
    const char* term;
    const char* colorterm;
    TerminalColours colours;
  };
  // The colorterm value does not decide alone: "truecolor" still gives kNone when the output is no
  // terminal or its name is "dumb" or empty, and a value like "yes" leaves 256 colours.
  const Case kCases[] = {
      {true, "xterm-256color", "truecolor", TerminalColours::kTrueColour},
      {true, "xterm", "24bit", TerminalColours::kTrueColour},
      {true, "xterm-256color", "", TerminalColours::k256},
      {true, "screen", "yes", TerminalColours::k256},
      {false, "xterm-256color", "truecolor", TerminalColours::kNone},  // a file or a pipe
      {true, "dumb", "truecolor", TerminalColours::kNone},
      {true, "", "truecolor", TerminalColours::kNone},
  };
  for (const Case& each : kCases)
    EXPECT_EQ(TerminalColoursFor(each.terminal, each.term, each.colorterm), each.colours)
        << each.term << " " << each.colorterm;
}

TEST(TerminalColourTest, FindsTheNearestOfThe256) {
  struct Case {
    Rgba colour;
    uint8_t number;
  };
  // 0x12,0x34,0x56 is a close call: steps 0,1,1 make 16 + 6 + 1 = 23 at squared distance 2254,
  // while the best grey, level 48, is 2360 away.
  const Case kCases[] = {
      {{0, 0, 0}, 16},        {{255, 255, 255}, 231},   {{215, 0, 0}, 160},  // the Spectrum's, exactly
      {{255, 0, 0}, 196},     {{0, 215, 215}, 44},      {{0x12, 0x34, 0x56}, 23},
      {{116, 0, 0}, 88},      {{115, 0, 0}, 52},  // 115 is as near 95 as 135: the lower
      {{8, 8, 8}, 232},       {{5, 5, 5}, 232},         {{4, 4, 4}, 16},  // as near grey 8 as black: the cube
      {{128, 128, 128}, 244}, {{204, 204, 204}, 252},   {{238, 238, 238}, 255},
      {{250, 250, 250}, 231}, {{0x21, 0xC8, 0x42}, 41},
  };
  for (const Case& each : kCases)
    EXPECT_EQ(Nearest256(each.colour), each.number)
        << int{each.colour.red} << "," << int{each.colour.green} << "," << int{each.colour.blue};
}

TEST(TerminalColourTest, WritesTheCodesOfEachKind) {
  // 0xD7 is 215, itself a cube level, so the palette cases expect 160 with no rounding.
  const Rgba red{0xD7, 0, 0, 255};
  const Rgba clear{0, 0, 0, 0};
  struct Case {
    TerminalColours colours;
    Rgba colour;
    TerminalLayer layer;
    std::string code;
  };
  const Case kCases[] = {
      {TerminalColours::kTrueColour, red, TerminalLayer::kForeground, "\x1b[38;2;215;0;0m"},
      {TerminalColours::kTrueColour, Rgba{0x54, 0x55, 0xED, 255}, TerminalLayer::kBackground,
       "\x1b[48;2;84;85;237m"},
      {TerminalColours::k256, red, TerminalLayer::kForeground, "\x1b[38;5;160m"},
      {TerminalColours::k256, red, TerminalLayer::kBackground, "\x1b[48;5;160m"},
      {TerminalColours::kTrueColour, clear, TerminalLayer::kForeground, "\x1b[39m"},
      {TerminalColours::k256, clear, TerminalLayer::kBackground, "\x1b[49m"},
      {TerminalColours::kNone, red, TerminalLayer::kForeground, ""},
  };
  for (const Case& each : kCases) {
    // Starting from "x" shows that the code is appended and does not replace the text; for kNone
    // the "x" must stay alone.
    std::string text = "x";
    AppendColourCode(text, each.colours, each.colour, each.layer);
    EXPECT_EQ(text, "x" + each.code);
  }
}

}  // namespace
}  // namespace quillo
