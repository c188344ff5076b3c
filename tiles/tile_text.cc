#include "tiles/tile_text.h"

#include <algorithm>
#include <charconv>

#include "tiles/label_words.h"

namespace quillo {
namespace {

// What sets the syntaxes apart: the data directive, the comment, how a
// constant is set, and the words a label may not be.
struct SyntaxForm {
  std::string_view data;     // before the digits: ".db %", "db %", "0x"
  std::string_view after;    // after them: "" or ","
  std::string_view comment;  // ";" or "//"
  bool hex;                  // the byte as two hexadecimal digits, not eight binary ones
  enum Constant { kEquals, kColonEqu, kDefine } constant;
  LabelRules labels;
};

// The words of each assembler (tiles/label_words.h). sjasmplus and spasm-ng
// cannot be run here: they get GNU as's, the Z80's register names.
constexpr ReservedWords kGnuWords[] = {{"register", label_words::kGnuRegisters}};
constexpr ReservedWords kAsm80Words[] = {{"register", label_words::kAsm80Registers}};
constexpr ReservedWords kZ80asmWords[] = {{"register", label_words::kZ80asmRegisters}};
constexpr ReservedWords kPasmoWords[] = {
    {"register", label_words::kPasmoRegisters},
    {"condition", label_words::kPasmoConditions},
    {"mnemonic", label_words::kPasmoMnemonics},
    {"directive or operator", label_words::kPasmoDirectives},
};
constexpr ReservedWords kCWords[] = {{"keyword", label_words::kCKeywords}};

constexpr SyntaxForm FormOf(Syntax syntax) {
  switch (syntax) {
    case Syntax::kGnu:
    case Syntax::kSjasmplus:
    case Syntax::kSpasm: return {".db %", "", ";", false, SyntaxForm::kEquals, {kGnuWords, true, ""}};
    // ASM80 takes no name that starts with "_".
    case Syntax::kAsm80: return {".db %", "", ";", false, SyntaxForm::kEquals, {kAsm80Words, true, "_"}};
    // Both reject ".db" and "NAME = N"; both take "NAME: EQU N".
    case Syntax::kPasmo: return {"db %", "", ";", false, SyntaxForm::kColonEqu, {kPasmoWords, true, ""}};
    case Syntax::kZ80asm: return {"db %", "", ";", false, SyntaxForm::kColonEqu, {kZ80asmWords, true, ""}};
    case Syntax::kC: return {"0x", ",", "//", true, SyntaxForm::kDefine, {kCWords, false, "__"}};
  }
  return {};
}

constexpr SyntaxName kSyntaxNames[] = {
    {"gnu", Syntax::kGnu},     {"asm80", Syntax::kAsm80}, {"sjasmplus", Syntax::kSjasmplus},
    {"spasm", Syntax::kSpasm}, {"pasmo", Syntax::kPasmo}, {"z80asm", Syntax::kZ80asm},
    {"c", Syntax::kC},
};

constexpr std::string_view kTitle = "compressed with Quillo Compress";
// The one byte of an array that holds no data (C takes no empty one); its
// comment tells readers to pass it over.
constexpr std::string_view kEmptyCData = "0x00, // no data: C takes no empty array";
constexpr std::string_view kHexDigits = "0123456789abcdef";

// The indent of a row line: one space for packed bytes, a print zone for
// tile rows (two spaces for C's packed bytes, as C is usually indented).
constexpr size_t IndentOf(Syntax syntax, RowLayout layout) {
  if (layout == RowLayout::kTile) return kPrintZoneWidth;
  return syntax == Syntax::kC ? 2 : 1;
}

constexpr RowLineTable MakeRowLines(Syntax syntax, RowLayout layout) {
  const SyntaxForm form = FormOf(syntax);
  RowLineTable table{};
  for (size_t value = 0; value < table.slots.size(); ++value) {
    auto& slot = table.slots[value];
    size_t at = 0;
    for (size_t i = 0; i < IndentOf(syntax, layout); ++i) slot[at++] = ' ';
    for (char c : form.data) slot[at++] = c;
    if (form.hex) {
      slot[at++] = kHexDigits[value >> 4];
      slot[at++] = kHexDigits[value & 15];
    } else {
      for (int bit = 7; bit >= 0; --bit) slot[at++] = (value >> bit) & 1 ? '1' : '0';
    }
    for (char c : form.after) slot[at++] = c;
    for (char c : kLineEnd) slot[at++] = c;
    table.length = at;
  }
  return table;
}

// Every form and table, made when the tools are compiled.
constexpr size_t kSyntaxCount = std::size(kSyntaxNames);
constexpr auto kForms = [] {
  std::array<SyntaxForm, kSyntaxCount> forms{};
  for (const SyntaxName& each : kSyntaxNames) forms[static_cast<size_t>(each.syntax)] = FormOf(each.syntax);
  return forms;
}();

constexpr auto kRowLineTables = [] {
  std::array<std::array<RowLineTable, 2>, kSyntaxCount> tables{};
  for (const SyntaxName& each : kSyntaxNames) {
    const auto index = static_cast<size_t>(each.syntax);
    tables[index][0] = MakeRowLines(each.syntax, RowLayout::kData);
    tables[index][1] = MakeRowLines(each.syntax, RowLayout::kTile);
  }
  return tables;
}();

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// A NumberText of a count: one space, then decimal digits without leading
// zeros. Takes it from the front of `text`.
std::optional<int64_t> TakeCount(std::string_view& text) {
  if (text.size() < 2 || text[0] != ' ') return std::nullopt;
  size_t digits = 1;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  --digits;
  // Eighteen digits keep every count and 8 x count inside 64 bits.
  if (digits == 0 || digits > 18 || (digits > 1 && text[1] == '0')) return std::nullopt;
  int64_t value = 0;
  std::from_chars(text.data() + 1, text.data() + 1 + digits, value);
  text.remove_prefix(1 + digits);
  return value;
}

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsNameCharacter(char c, bool first) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// The name at the front of `text`, taken from it.
std::string_view TakeName(std::string_view& text) {
  size_t length = 0;
  while (length < text.size() && IsNameCharacter(text[length], length == 0)) ++length;
  const std::string_view name = text.substr(0, length);
  text.remove_prefix(length);
  return name;
}

std::optional<uint8_t> BinaryByte(std::string_view digits) {
  if (digits.size() != 8) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    const unsigned digit = static_cast<unsigned char>(c) - '0';
    if (digit > 1) return std::nullopt;
    value = (value << 1) | digit;
  }
  return static_cast<uint8_t>(value);
}

std::optional<uint8_t> HexByte(std::string_view digits) {
  if (digits.size() != 2) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    const size_t at = kHexDigits.find(lower);
    if (at == std::string_view::npos) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(at);
  }
  return static_cast<uint8_t>(value);
}

// B x 100 / (tiles x 64), rounded to the nearest integer, halves to even.
int64_t CompressionRatio(int64_t bit_count, int64_t tiles) {
  // Exact integers, so that halves are seen as halves.
  const int64_t numerator = bit_count * 100;
  const int64_t denominator = tiles * 64;
  int64_t quotient = numerator / denominator;
  const int64_t twice_remainder = 2 * (numerator % denominator);
  if (twice_remainder > denominator || (twice_remainder == denominator && quotient % 2 == 1)) ++quotient;
  return quotient;
}

std::string TileCountName(std::string_view label) { return std::string(label) + "_TILES"; }

}  // namespace

std::span<const SyntaxName> SyntaxNames() { return kSyntaxNames; }

std::optional<Syntax> SyntaxNamed(std::string_view name) {
  for (const SyntaxName& each : kSyntaxNames) {
    if (each.name == name) return each.syntax;
  }
  return std::nullopt;
}

std::string_view NameOf(Syntax syntax) {
  for (const SyntaxName& each : kSyntaxNames) {
    if (each.syntax == syntax) return each.name;
  }
  return {};
}

std::string CommentLine(Syntax syntax, std::string_view text) {
  return std::string(FormOf(syntax).comment) + std::string(text);
}

const RowLineTable& RowLines(Syntax syntax, RowLayout layout) {
  return kRowLineTables[static_cast<size_t>(syntax)][layout == RowLayout::kData ? 0 : 1];
}

std::string_view TileHeadText(Syntax syntax) { return syntax == Syntax::kC ? "// Tile" : "; Tile"; }

std::string ConvertedHeader(Syntax syntax, std::string_view input_name) {
  std::string name(input_name);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return CommentLine(syntax, name) + std::string(kLineEnd) + CommentLine(syntax, " Generated by TALVEN") +
         std::string(kLineEnd);
}

std::string DecompressedHeader(Syntax syntax, int64_t tiles) {
  return CommentLine(syntax, "decompressed with Quillo Decompress") + std::string(kLineEnd) +
         CommentLine(syntax, NumberText(tiles) + " tiles") + std::string(kLineEnd);
}

std::string TotalsPiece(int64_t tiles, int64_t bytes) {
  return NumberText(tiles) + " tiles," + NumberText(bytes) + " bytes.  ";
}

std::string SavedPiece(int64_t tiles, int64_t bytes) {
  return NumberText(tiles * 8 - bytes) + " bytes saved.   ";
}

std::string RatioPiece(int64_t tiles, int64_t bit_count) {
  if (tiles == 0) return "(no tiles)";
  return "(ratio" + NumberText(CompressionRatio(bit_count, tiles)) + "%)";
}

std::string PackedTitle(Syntax syntax) { return CommentLine(syntax, kTitle); }

std::string PackedHeader(Syntax syntax, int64_t tiles, int64_t bit_count) {
  const int64_t bytes = bit_count / 8;
  std::string header = PackedTitle(syntax);
  header += kLineEnd;
  header += CommentLine(syntax,
                        TotalsPiece(tiles, bytes) + SavedPiece(tiles, bytes) + RatioPiece(tiles, bit_count));
  header += kLineEnd;
  return header;
}

std::optional<CommentStyle> PackedTitleStyle(std::string_view line) {
  if (line == PackedTitle(Syntax::kGnu)) return CommentStyle::kSemicolon;
  if (line == PackedTitle(Syntax::kC)) return CommentStyle::kSlashes;
  return std::nullopt;
}

std::optional<PackedCounts> ParsePackedTotals(std::string_view line, CommentStyle style) {
  std::optional<int64_t> tiles, bytes;
  if (!TakeText(line, style == CommentStyle::kSemicolon ? ";" : "//") || !(tiles = TakeCount(line)) ||
      !TakeText(line, " tiles,") || !(bytes = TakeCount(line)) || !TakeText(line, " bytes.")) {
    return std::nullopt;
  }
  return PackedCounts{*tiles, *bytes};
}

std::optional<uint8_t> DataLineByte(std::string_view line) {
  if (line.size() != kDataLineLength || !line.starts_with(kDataLineHead)) return std::nullopt;
  return BinaryByte(line.substr(kDataLineHead.size()));
}

bool IsStartOfDataLine(std::string_view line) {
  if (line.size() >= kDataLineLength) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (i < kDataLineHead.size() ? line[i] != kDataLineHead[i] : line[i] != '0' && line[i] != '1')
      return false;
  }
  return true;
}

PackedLine ClassifyPackedLine(std::string_view line) {
  std::string_view text = TrimSpaces(line);
  if (text.empty() || text.starts_with(';') || text.starts_with("//")) return {PackedLine::kComment};
  if (text == kEmptyCData) return {PackedLine::kComment};
  if (text == "};") return {PackedLine::kArrayEnd};
  // A data line in any syntax: the directive, then the byte.
  for (const SyntaxName& each : kSyntaxNames) {
    const SyntaxForm form = FormOf(each.syntax);
    std::string_view rest = text;
    if (!TakeText(rest, form.data) || !rest.ends_with(form.after)) continue;
    rest.remove_suffix(form.after.size());
    if (const auto byte = form.hex ? HexByte(rest) : BinaryByte(rest)) {
      return {PackedLine::kData, *byte, {}, form.hex};
    }
  }
  // "#define NAME N", "const unsigned char NAME[] = {"
  std::string_view rest = text;
  if (TakeText(rest, "#define ") || TakeText(rest, "const unsigned char ")) {
    const std::string_view name = TakeName(rest);
    if (!name.empty()) return {PackedLine::kLabel, 0, name};
  }
  // "NAME:", "NAME: EQU N", "NAME = N"
  rest = text;
  const std::string_view name = TakeName(rest);
  if (!name.empty() && (rest.starts_with(':') || TrimSpaces(rest).starts_with('='))) {
    return {PackedLine::kLabel, 0, name};
  }
  return {PackedLine::kOther};
}

bool IsLabelName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!IsNameCharacter(name[i], i == 0)) return false;
  }
  return true;
}

const LabelRules& LabelRulesOf(Syntax syntax) { return kForms[static_cast<size_t>(syntax)].labels; }

std::optional<std::string> LabelRefusal(Syntax syntax, std::string_view name) {
  const LabelRules& rules = LabelRulesOf(syntax);
  const std::string in_syntax = "the " + std::string(NameOf(syntax)) + " syntax";
  if (!rules.reserved_start.empty() && name.starts_with(rules.reserved_start)) {
    return "--label '" + std::string(name) + "' starts with '" + std::string(rules.reserved_start) +
           "', which " + in_syntax + " takes for no label; choose another name";
  }
  const auto same = [&](std::string_view word) {
    if (!rules.any_case) return word == name;
    return std::equal(word.begin(), word.end(), name.begin(), name.end(),
                      [](char a, char b) { return LowerCase(a) == LowerCase(b); });
  };
  for (const ReservedWords& each : rules.reserved) {
    if (std::any_of(each.words.begin(), each.words.end(), same)) {
      return "--label '" + std::string(name) + "' is a " + std::string(each.kind) + " in " + in_syntax +
             "; choose another name";
    }
  }
  return std::nullopt;
}

std::string IndexName(std::string_view label) { return std::string(label) + "_INDEX"; }

std::string TileCountLine(Syntax syntax, std::string_view label, int64_t count) {
  const std::string name = TileCountName(label);
  const std::string value = std::to_string(count);
  std::string line;
  switch (FormOf(syntax).constant) {
    case SyntaxForm::kEquals: line = name + " = " + value; break;
    case SyntaxForm::kColonEqu: line = name + ": EQU " + value; break;
    case SyntaxForm::kDefine: line = "#define " + name + " " + value; break;
  }
  return line + std::string(kLineEnd);
}

std::string EmptyDataFiller(Syntax syntax) {
  if (syntax != Syntax::kC) return "";
  return "  " + std::string(kEmptyCData) + std::string(kLineEnd);
}

std::string DataStart(Syntax syntax, std::string_view label, std::optional<int64_t> count) {
  const SyntaxForm form = FormOf(syntax);
  std::string lines;
  if (count) lines += TileCountLine(syntax, label, *count);
  lines += form.constant == SyntaxForm::kDefine ? "const unsigned char " + std::string(label) + "[] = {"
                                                : std::string(label) + ":";
  lines += kLineEnd;
  return lines;
}

std::string DataEnd(Syntax syntax) { return syntax == Syntax::kC ? "};" + std::string(kLineEnd) : ""; }

}  // namespace quillo
