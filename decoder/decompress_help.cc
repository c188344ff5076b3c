// What decompress --help prints.
#include "decoder/decompress_run.h"

namespace quillo {

// A const object at namespace scope is local to its source file by default. The extern declaration
// in decompress_run.h gives this one external linkage, so that include has to stay for other files
// to link to it.
const ToolInfo kDecompressInfo{"decompress", "quillo-decompress", R"(Usage: quillo-decompress COMPRESSED TILES
       quillo-decompress --help | --version

Installed as quillo-decompress; in a build tree it is decoder/decompress.

Turns a compressed source, as quillo-compress writes it, back into tile
source laid out as quillo-talven writes it. It asks nothing and prints
nothing when it succeeds; a bad input is reported and leaves no output
behind.

Exit status: 0 done; 1 a failure was reported; 128 + n ended by signal n
(129 SIGHUP, 130 SIGINT, Ctrl-C, 143 SIGTERM, ...).

Manual: man quillo-decompress (man/decompress.1 in the sources).
)"};

}  // namespace quillo
