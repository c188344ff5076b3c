// Every syntax the tools write tile text in, in one table: everything a
// syntax differs in stands in its row, and tile_text.h spells every line
// from these rows alone. A syntax shaped like these is its name in Syntax
// and one row of kSyntaxes; quillo's help, its completion and the page's
// list are made from the table, and a test holds the man page and
// docs/quillo.md to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tiles/label_words.h"

namespace quillo {

// In the order of kSyntaxes.
enum class Syntax : uint8_t { kGnu, kAsm80, kSjasmplus, kSpasm, kPasmo, kZ80asm, kC };

// What a syntax keeps from labels: the words its assembler (or compiler)
// reads as its own where a label stands, by kind, and a start no label
// may have.
struct ReservedWords {
  std::string_view kind;  // "register", "keyword", ...
  std::span<const std::string_view> words;
};
struct LabelRules {
  std::span<const ReservedWords> reserved;
  bool any_case;                    // the words are reserved in any case, or only as spelled
  std::string_view reserved_start;  // "" for none
};

// What stands around a name in a line: before it and after it ("NAME:",
// "const unsigned char NAME[] = {"), or between it and a value
// ("NAME = 2", "#define NAME 2").
struct AroundName {
  std::string_view before;
  std::string_view after;
};

// How a labelled block of packed data tells its size: a label after its
// last byte (NAME_END, so that NAME_END - NAME is the size, as assemblers
// reckon), or a constant before it (NAME_SIZE, as C has no label to
// subtract from another).
enum class SizeMark : uint8_t { kEndLabel, kSizeConstant };

// Everything a syntax differs in; what is given here is GNU as's form,
// which most of the assemblers take.
struct SyntaxForm {
  Syntax syntax;
  std::string_view name;                  // as --syntax takes it
  std::string_view title;                 // in a list to choose from
  std::string_view file_suffix = ".asm";  // of a file of its data
  std::string_view comment = ";";         // a comment line's start
  std::string_view tile_head = "; Tile";  // a tile's "; Tile N" line before the number
  std::string_view data = ".db %";        // a byte's line before its digits
  std::string_view after = "";            // and after them
  bool hex = false;                       // the byte as two hexadecimal digits, not eight binary ones
  std::string_view hex_byte = ".db 0";    // a byte's line in hexadecimal (colours, a map) before its digits
  std::string_view hex_byte_after = "h";  // and after them
  size_t data_indent = 1;                 // spaces before a packed byte's line (a tile row's: a print zone)
  AroundName label = {"", ":"};           // the first line of a labelled block of data
  std::string_view block_end = "";        // its last line, if any
  std::string_view empty_block = "";      // the line that stands in a block of no data, if any
  bool always_labelled = false;           // data has a label even where none is asked for
  size_t packed_bytes_a_line = 1;         // packed bytes a data line, after one another with a space
  SizeMark size_mark = SizeMark::kEndLabel;
  // A header's declaration of a labelled block ("extern const unsigned
  // char NAME[];") and the line that takes the header in; a syntax without
  // a declaration has no header.
  AroundName declaration = {"", ""};
  AroundName include = {"", ""};
  AroundName constant = {"", " = "};  // a constant, its value after `after`
  LabelRules labels = {};
};

// The words of each assembler (label_words.h). sjasmplus and spasm-ng
// cannot be run here: they get GNU as's, the Z80's register names.
namespace syntax_words {
inline constexpr ReservedWords kGnu[] = {{"register", label_words::kGnuRegisters}};
inline constexpr ReservedWords kAsm80[] = {{"register", label_words::kAsm80Registers}};
inline constexpr ReservedWords kZ80asm[] = {{"register", label_words::kZ80asmRegisters}};
inline constexpr ReservedWords kPasmo[] = {
    {"register", label_words::kPasmoRegisters},
    {"condition", label_words::kPasmoConditions},
    {"mnemonic", label_words::kPasmoMnemonics},
    {"directive or operator", label_words::kPasmoDirectives},
};
inline constexpr ReservedWords kC[] = {{"keyword", label_words::kCKeywords}};
}  // namespace syntax_words

// pasmo and z80asm reject ".db" and "NAME = N"; both take "db" and
// "NAME: EQU N". A byte in hexadecimal is Zilog's "0F4h", which every
// assembler takes. ASM80 takes no name that starts with "_". C's array
// holds "0x3c," lines, indented as C usually is, and always has a name; C
// takes no empty array, so a byte 0x00 with a comment stands in for no
// data, and names starting with "__" are the compilers' own. C's packed
// data stands 16 bytes a line, as C programs hold binary data.
inline constexpr SyntaxForm kSyntaxes[] = {
    {.syntax = Syntax::kGnu,
     .name = "gnu",
     .title = "GNU as (.db %)",
     .labels = {syntax_words::kGnu, true, ""}},
    {.syntax = Syntax::kAsm80,
     .name = "asm80",
     .title = "ASM80",
     .labels = {syntax_words::kAsm80, true, "_"}},
    {.syntax = Syntax::kSjasmplus,
     .name = "sjasmplus",
     .title = "sjasmplus",
     .labels = {syntax_words::kGnu, true, ""}},
    {.syntax = Syntax::kSpasm,
     .name = "spasm",
     .title = "spasm-ng",
     .labels = {syntax_words::kGnu, true, ""}},
    {.syntax = Syntax::kPasmo,
     .name = "pasmo",
     .title = "pasmo (db %)",
     .data = "db %",
     .hex_byte = "db 0",
     .constant = {"", ": EQU "},
     .labels = {syntax_words::kPasmo, true, ""}},
    {.syntax = Syntax::kZ80asm,
     .name = "z80asm",
     .title = "z80asm (db %)",
     .data = "db %",
     .hex_byte = "db 0",
     .constant = {"", ": EQU "},
     .labels = {syntax_words::kZ80asm, true, ""}},
    {.syntax = Syntax::kC,
     .name = "c",
     .title = "C array (SDCC, z88dk, gcc)",
     .file_suffix = ".h",
     .comment = "//",
     .tile_head = "// Tile",
     .data = "0x",
     .after = ",",
     .hex = true,
     .hex_byte = "0x",
     .hex_byte_after = ",",
     .data_indent = 2,
     .label = {"const unsigned char ", "[] = {"},
     .block_end = "};",
     .empty_block = "0x00, // no data: C takes no empty array",
     .always_labelled = true,
     .packed_bytes_a_line = 16,
     .size_mark = SizeMark::kSizeConstant,
     .declaration = {"extern const unsigned char ", "[];"},
     .include = {"#include \"", "\""},
     .constant = {"#define ", " "},
     .labels = {syntax_words::kC, false, "__"}},
};

inline constexpr size_t kSyntaxCount = std::size(kSyntaxes);

constexpr bool SyntaxesInTheirOrder() {
  for (size_t i = 0; i < kSyntaxCount; ++i) {
    if (static_cast<size_t>(kSyntaxes[i].syntax) != i) return false;
  }
  return true;
}
static_assert(SyntaxesInTheirOrder(), "each Syntax has its row of kSyntaxes, in order");

// The row of `syntax`.
constexpr const SyntaxForm& FormOf(Syntax syntax) { return kSyntaxes[static_cast<size_t>(syntax)]; }

}  // namespace quillo
