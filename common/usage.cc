#include "common/usage.h"

#include <cstring>

#ifndef QUILLO_VERSION
#error "QUILLO_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace quillo {

const ToolInfo kCompressInfo{"compress", "quillo-compress", R"(Usage: quillo-compress [INPUT [OUTPUT]]
       quillo-compress --help | --version

Installed as quillo-compress, apart from other programs named compress;
in a build tree it is compressor/compress.

Packs the 8x8 tiles of a Z80 assembler source (".db %00111100" rows, eight
rows per tile) and writes the packed bits back as assembler source, with the
statistics on the console. It asks for the input and the output name in two
fields that offer INPUT and OUTPUT (without them Input.z80 and Output.z80).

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

const ToolInfo kDecompressInfo{"decompress", "quillo-decompress", R"(Usage: quillo-decompress COMPRESSED TILES
       quillo-decompress --help | --version

Installed as quillo-decompress; in a build tree it is decoder/decompress.

Turns a compressed source, as quillo-compress writes it, back into tile
source laid out as quillo-talven writes it. It asks nothing and prints nothing when it
succeeds; a bad input is reported and leaves no output behind.

Exit status: 0 done; 1 a failure was reported; 128 + n ended by signal n
(129 SIGHUP, 130 SIGINT, Ctrl-C, 143 SIGTERM, ...).

Manual: man quillo-decompress (man/decompress.1 in the sources).
)"};

std::optional<std::string> InfoText(int argc, const char* const* argv, const ToolInfo& tool) {
  if (argc != 2) return std::nullopt;
  if (std::strcmp(argv[1], "--help") == 0) return std::string(tool.usage);
  if (std::strcmp(argv[1], "--version") == 0) {
    return std::string(tool.name) + " (Quillo tile tools) " QUILLO_VERSION "\n";
  }
  return std::nullopt;
}

std::optional<int> AnswerInfoRequest(int argc, const char* const* argv, const ToolInfo& tool, std::FILE* out) {
  std::optional<std::string> text = InfoText(argc, argv, tool);
  if (!text) return std::nullopt;
  const bool written = std::fwrite(text->data(), 1, text->size(), out) == text->size();
  // A full disk or a closed pipe is not "done".
  return written && std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace quillo
