// What TALVEN --help prints.
#include "converter/talven_run.h"

namespace quillo {

// The raw string keeps quotes and line breaks as typed. Its text starts right after the opening
// parenthesis so that no blank line comes first, and the break before the closing one ends the
// last line.
const ToolInfo kTalvenInfo{"TALVEN", "quillo-talven", R"(Usage: quillo-talven INPUT OUTPUT
       quillo-talven --help | --version

Installed as quillo-talven; in a build tree it is converter/TALVEN.

Turns a binary tile file (eight bytes per tile, one per row, top row first,
bit 7 the leftmost pixel) into Z80 assembler tile source that
quillo-compress reads: two header lines, then per tile a "; Tile N" line
and eight ".db %" lines. It asks nothing and prints nothing when it
succeeds.

Exit status: 0 done; 1 a failure was reported; 128 + n ended by signal n
(129 SIGHUP, 130 SIGINT, Ctrl-C, 143 SIGTERM, ...).

Manual: man quillo-talven (man/TALVEN.1 in the sources).
)"};

}  // namespace quillo
