// What quillo --help prints.
#include "quillo/quillo_command.h"

namespace quillo {

const ToolInfo kQuilloInfo{"quillo", "quillo", R"(Usage: quillo VERB [OPTIONS] INPUT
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
      --from=FORM      INPUT is packed, bin, source or png, whatever it looks
                       like
      --syntax=NAME    pack, source: lines for gnu (the default), asm80,
                       sjasmplus, spasm, pasmo, z80asm or c
      --label=NAME     pack, source: the label NAME before the data and the
                       constant NAME_TILES, the tile count (c: NAME names the
                       array; without --label it is tiles); not a word of
                       the syntax (a register, mnemonic or C keyword)
      --index [K]      pack: an index after the data, one entry every K
                       tiles (1, 2, 4, ..., 128; 8 without K), under
                       NAME_INDEX, for DecodeTileAt
      --invert         PNG input: light pixels are ink; without it a pixel
                       is ink when its luminance is below the threshold (a
                       pixel whose alpha is below half is never ink)
      --threshold=P    PNG input: the luminance cut-off, P percent of white
                       (0 to 100; 50 by default): lower it for faint art,
                       raise it for heavy art
      --block=WxH      PNG input: each WxH block's tiles together, in
                       reading order, block after block (multiples of 8,
                       up to 4096)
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
  quillo show sprites.packed.z80

Manual: man quillo (man/quillo.1 in the sources).
)"};

}  // namespace quillo
