// What compress --help prints.
#include "compressor/compress_run.h"

namespace quillo {

// Pairs the tool's two names with its usage text. The raw string literal takes no escapes, so the
// \r\r in the printf example reaches the reader as typed, and each line break here is one in the
// text. The default names, keys and abort question are written out by hand and follow the
// behaviour of the prompt and DefaultFileNames, so a change there has to be repeated here.
const ToolInfo kCompressInfo{"compress", "quillo-compress", R"(Usage: quillo-compress [[INPUT] OUTPUT]
       quillo-compress --help | --version

Installed as quillo-compress, apart from other programs named compress;
in a build tree it is compressor/compress.

Packs the 8x8 tiles of a Z80 assembler source (".db %00111100" rows, eight
rows per tile) and writes the packed bits back as assembler source, with the
statistics on the console. It asks for the input and the output name in two
fields that offer INPUT and OUTPUT (without them Input.z80 and Output.z80).
One name alone is OUTPUT: "quillo-compress a.z80" offers Input.z80 to read
and a.z80 to write. A name ends at a space.

Keys in a field: up to eight characters; Backspace; Enter takes the name
typed (with .Z80 added) or, with nothing typed, the one offered; Esc asks
"Abort program?", Y ends with nothing written, N goes back to the field.
When standard input is not a terminal every byte is a key, and CR, LF and
CR LF each count as one Enter:
  printf '\r\r' | quillo-compress tiles.z80 packed.z80 > transcript.txt

Exit status: 0 done, or aborted with Y; 1 a failure was reported, or the
keys ran out; 128 + n ended by signal n (129 SIGHUP, 130 SIGINT, Ctrl-C,
143 SIGTERM, ...).

Manual: man quillo-compress (man/compress.1 in the sources).
)"};

}  // namespace quillo
