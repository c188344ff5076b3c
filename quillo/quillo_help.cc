// What quillo --help prints, the names of the syntaxes from their table.
#include <algorithm>
#include <string>

#include "quillo/quillo_command.h"
#include "tiles/syntaxes.h"

namespace quillo {
namespace {

// Printed as it stands, so the columns here are laid out by hand. The text starts right after the
// opening parenthesis, which keeps a blank line off the top, and its final line break lets the
// --syntax option that Filled makes begin on a line of its own.
constexpr std::string_view kBeforeSyntaxes = R"(Usage: quillo VERB [OPTIONS] INPUT
       quillo --help | --version

Reads 8x8 tiles from INPUT (a file, or - for standard input) and writes them
in one form. INPUT's form is read from it: a PNG picture, a packed source (by
its first line), binary tiles (a name ending in .bin), else tile source, whose
"%00111100" rows are found wherever they stand.

Verbs:
  pack     packed source: what compress writes, for the default syntax
  source   tile source, laid out as TALVEN lays it out
  bin      binary tiles, eight bytes a tile
  png      a PNG sheet of the tiles, ink black on white
  show     the tiles drawn in the terminal

Options:
  -o, --output=FILE    write FILE (- or no -o: standard output)
  -f, --force          replace FILE if it exists (never the input itself)
  -q, --quiet          no statistics or notes on standard error
      --from=FORM      INPUT is packed, bin, source, png or packed-bin (the
                       bytes of pack --syntax bin), whatever it looks like
)";

// Begins with the indentation of --label, not with a line break, because Filled has already ended
// the line before it. New options here keep their words at column 23 by hand; Filled lays out the
// --syntax entry alone.
constexpr std::string_view kAfterSyntaxes =
    R"(      --label=NAME     pack, source: the label NAME before the data and the
                       constant NAME_TILES, the tile count, and for pack
                       NAME_END after it (c: NAME_SIZE, and NAME names the
                       array; without --label it is tiles); not a word of
                       the syntax (a register, mnemonic or C keyword)
      --index [K]      pack: an index after the data, one entry every K
                       tiles (1, 2, 4, ..., 128; 8 without K), under
                       NAME_INDEX, for DecodeTileAt
      --index-out=FILE pack --syntax bin: the index's bytes in FILE
      --colours-out=FILE
                       pack --syntax bin: the colours' bytes (--colour) in
                       FILE
      --map-out=FILE   pack --syntax bin: the map's bytes (--unique) in FILE
      --header=FILE    pack --syntax c: the arrays' declarations and constants
                       in the header FILE, which -o's file includes
      --invert         PNG input: light pixels are ink; without it a pixel
                       is ink when its luminance is below the threshold (a
                       pixel whose alpha is below half is never ink)
      --threshold=P    PNG input: the luminance cut-off, P percent of white
                       (0 to 100; 50 by default): lower it for faint art,
                       raise it for heavy art
      --block=WxH      PNG input: each WxH block's tiles together, in
                       reading order, block after block (multiples of 8,
                       up to 4096)
      --spacing=N      PNG input: N pixels between each two tiles, across
                       and down, as tile editors export tile sets (0 to
                       4096; 0 by default); the gaps are left out, whatever
                       they hold
      --margin=N       PNG input: a border of N pixels around the tiles (0
                       to 4096; 0 by default), left out as the gaps are
      --colour=MACHINE zx or msx: the tiles in the ZX Spectrum's colours
                       (an attribute a tile) or the MSX's (two colours a
                       pixel row); PNG input is read in them, pack and
                       source write NAME_COLOURS beside the tiles, bin the
                       colours after them, png and show draw them
      --unique         pack, source, png, show: each distinct tile once, in
                       order of first coming, and the map of the input's
                       cells (NAME_MAP, NAME_MAP_WIDTH, NAME_MAP_HEIGHT)
      --columns=N      png, show: N tiles a row (png: 16; show: as many as
                       fit the terminal, 16 when not at one)
      --scale=S        png: S pixels a pixel (1 to 64; 1 by default)
      --numbers        show: each tile's number above it
      --ascii          show: # and . instead of block characters
      --help           this text
      --version        the version

Exit status: 0 done; 1 a failure, said on standard error as
"quillo: NAME: what went wrong", with nothing written or replaced; 2 a usage
error; 128 + n ended by signal n.

Examples:
  quillo pack sprites.z80 -o sprites.packed.z80
  quillo pack --syntax pasmo --label font font.png -o font.asm
  quillo pack --syntax c --label font font.png -o font.c --header font.h
  quillo pack --colour zx --unique --label screen screen.png -o screen.asm
  quillo show sprites.packed.z80

Manual: man quillo (man/quillo.1 in the sources).
)";

// An option's words filled into lines of at most kWidth characters, each
// after kColumn spaces but the first, which goes on after the option.
constexpr size_t kWidth = 78;
// Has to match the hand-laid columns of the two raw texts: "      --label=NAME" is 18 characters
// and five spaces follow it, which makes 23.
constexpr size_t kColumn = 23;

// Fills greedily: each word goes on the current line if it fits, else it opens a new one. The
// option has to be shorter than kColumn, since the resize that pads it would also cut a longer
// one; "      --syntax=NAME" is 19 characters and gets four spaces.
std::string Filled(std::string_view option, std::string_view words) {
  std::string text(option);
  text.resize(kColumn, ' ');
  size_t line_start = 0;
  bool at_line_start = true;
  for (size_t at = 0; at < words.size();) {
    // After the last word find gives npos, which min turns into the end of the text.
    const size_t end = std::min(words.find(' ', at), words.size());
    const std::string_view word = words.substr(at, end - at);
    // The 1 is the space that would stand before the word. With 70 characters on the line a word
    // of 7 makes 78 and stays, one of 8 makes 79 and moves down. The first word of a line skips
    // this test, so a word too long for any line runs over the width instead of leaving an empty
    // line.
    if (!at_line_start && text.size() - line_start + 1 + word.size() > kWidth) {
      text += '\n';
      // Taken after the line break, which so does not count towards the width, and before the
      // indentation, which does.
      line_start = text.size();
      text.append(kColumn, ' ');
      at_line_start = true;
    }
    if (!at_line_start) text += ' ';
    text += word;
    at_line_start = false;
    // Steps over the one space between words; after the last word it lands past the end and stops
    // the loop.
    at = end + 1;
  }
  return text + '\n';
}

// "gnu (the default), asm80, ... or c".
std::string SyntaxChoice() {
  // The names come from kSyntaxes, so a syntax added to the table appears in the help by itself.
  // Names a, b and c would give "a (the default), b or c".
  std::string names;
  for (size_t i = 0; i < kSyntaxCount; ++i) {
    if (i > 0) names += i + 1 == kSyntaxCount ? " or " : ", ";
    names += kSyntaxes[i].name;
    // The table's first entry is the one called the default, so changing the table's order changes
    // what the help claims.
    if (i == 0) names += " (the default)";
  }
  return names;
}

// Put together when the program starts. Objects in one file are initialised in the order they are
// defined, so this has to stay above kQuilloInfo, which is made from it.
const std::string kUsage =
    std::string(kBeforeSyntaxes) +
    Filled("      --syntax=NAME",
           "pack, source: lines for " + SyntaxChoice() + "; pack: bin, the packed bytes alone (for incbin)") +
    std::string(kAfterSyntaxes);

}  // namespace

// The extern declaration in quillo_command.h gives this constant external linkage; without it a
// const at namespace scope would be private to this file.
const ToolInfo kQuilloInfo{"quillo", "quillo", kUsage};

}  // namespace quillo
