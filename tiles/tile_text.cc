#include "tiles/tile_text.h"

#include <algorithm>
#include <charconv>

#include "tiles/label_words.h"

namespace quillo {
namespace {

constexpr std::string_view kTitle = "compressed with Quillo Compress";
constexpr std::string_view kHexDigits = "0123456789abcdef";

// The indent of a row line: the syntax's for packed bytes, a print zone
// for tile rows.
constexpr size_t IndentOf(const SyntaxForm& form, RowLayout layout) {
  return layout == RowLayout::kTile ? kPrintZoneWidth : form.data_indent;
}

// An assembler's hexadecimal is written as Zilog's is, in capitals ("0F4h");
// C's as C's data is ("0xf4,").
constexpr std::string_view kCapitalHexDigits = "0123456789ABCDEF";

constexpr RowLineTable MakeRowLines(const SyntaxForm& form, RowLayout layout) {
  const bool byte = layout == RowLayout::kByte;
  const bool hex = form.hex || byte;
  const std::string_view digits = form.hex ? kHexDigits : kCapitalHexDigits;
  RowLineTable table{};
  for (size_t value = 0; value < table.slots.size(); ++value) {
    auto& slot = table.slots[value];
    size_t at = 0;
    for (size_t i = 0; i < IndentOf(form, layout); ++i) slot[at++] = ' ';
    for (char c : byte ? form.hex_byte : form.data) slot[at++] = c;
    if (hex) {
      slot[at++] = digits[value >> 4];
      slot[at++] = digits[value & 15];
    } else {
      for (int bit = 7; bit >= 0; --bit) slot[at++] = (value >> bit) & 1 ? '1' : '0';
    }
    for (char c : byte ? form.hex_byte_after : form.after) slot[at++] = c;
    for (char c : kLineEnd) slot[at++] = c;
    table.length = at;
  }
  return table;
}

constexpr RowLayout kLayouts[] = {RowLayout::kData, RowLayout::kTile, RowLayout::kByte};

// Every syntax's row lines in each layout, made when the tools are compiled.
constexpr auto kRowLineTables = [] {
  std::array<std::array<RowLineTable, std::size(kLayouts)>, kSyntaxCount> tables{};
  for (size_t i = 0; i < kSyntaxCount; ++i)
    for (size_t layout = 0; layout < std::size(kLayouts); ++layout)
      tables[i][layout] = MakeRowLines(kSyntaxes[i], kLayouts[layout]);
  return tables;
}();

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// On a mismatch `text` stays as it was, so a caller can try another beginning on the same view.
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
  // The scan began after the space and counted it: on " 42 tiles" it stops at index 3, which
  // leaves 2 digits.
  --digits;
  // Eighteen digits keep every count and 8 x count inside 64 bits.
  if (digits == 0 || digits > 18 || (digits > 1 && text[1] == '0')) return std::nullopt;
  // The conversion's result needs no check, because the range holds one to eighteen digits and
  // nothing else.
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
  // The name is a view into the caller's characters, not a copy. It is empty, and nothing is
  // taken, when the first character is a digit or otherwise cannot begin a name.
  size_t length = 0;
  while (length < text.size() && IsNameCharacter(text[length], length == 0)) ++length;
  const std::string_view name = text.substr(0, length);
  text.remove_prefix(length);
  return name;
}

// The name in `text` where it is written as `around` says: after its start
// when it has one (that start says enough), else first, followed by what
// `around` puts after it (after any blanks, where that begins with one).
// Empty for none.
std::string_view NameIn(std::string_view text, const AroundName& around) {
  if (!TakeText(text, around.before)) return {};
  const std::string_view name = TakeName(text);
  if (name.empty() || !around.before.empty()) return name;
  if (around.after.starts_with(' ')) text = TrimSpaces(text);
  return text.starts_with(TrimSpaces(around.after)) ? name : std::string_view{};
}

std::optional<uint8_t> BinaryByte(std::string_view digits) {
  if (digits.size() != 8) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    // A character below '0' wraps round to a huge unsigned value, so the one comparison rejects
    // both sides of '0' and '1'.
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
    // Rows are written in lower case, but either case is read. Only A to F are changed, so a 'G'
    // still fails the search.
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
  // `tiles` must not be zero; RatioPiece answers that case before calling.
  const int64_t denominator = tiles * 64;
  int64_t quotient = numerator / denominator;
  const int64_t twice_remainder = 2 * (numerator % denominator);
  // For one tile, 8 bits give 800 / 64 = 12 remainder 32, an exact half that stays at the even 12;
  // 24 bits give 37 remainder 32, which goes up to 38.
  if (twice_remainder > denominator || (twice_remainder == denominator && quotient % 2 == 1)) ++quotient;
  return quotient;
}

// The byte at the front of `text` as a data line of `form` spells it
// (".db %00111100", "0x3c,"), taken from it.
std::optional<uint8_t> TakeDataByte(std::string_view& text, const SyntaxForm& form) {
  std::string_view rest = text;
  const size_t digits = form.hex ? 2 : 8;
  if (!TakeText(rest, form.data) || rest.size() < digits) return std::nullopt;
  const std::string_view number = rest.substr(0, digits);
  rest.remove_prefix(digits);
  if (!TakeText(rest, form.after)) return std::nullopt;
  const auto byte = form.hex ? HexByte(number) : BinaryByte(number);
  if (byte) text = rest;
  return byte;
}

// The bytes of a data line of `form`: one, or up to as many as the syntax
// puts on a line, a space between them, and nothing else.
std::optional<PackedLine> DataLineOf(std::string_view text, const SyntaxForm& form) {
  PackedLine line{PackedLine::kData};
  line.hex = form.hex;
  while (line.count < form.packed_bytes_a_line) {
    if (line.count > 0 && !TakeText(text, " ")) break;
    const auto byte = TakeDataByte(text, form);
    if (!byte) return std::nullopt;
    line.bytes[line.count++] = *byte;
  }
  if (!text.empty()) return std::nullopt;
  line.byte = line.bytes[0];
  return line;
}

}  // namespace

std::string TileCountName(std::string_view label) { return std::string(label) + "_TILES"; }

std::optional<Syntax> SyntaxNamed(std::string_view name) {
  for (const SyntaxForm& each : kSyntaxes) {
    if (each.name == name) return each.syntax;
  }
  return std::nullopt;
}

std::string CommentLine(Syntax syntax, std::string_view text) {
  return std::string(FormOf(syntax).comment) + std::string(text);
}

const RowLineTable& RowLines(Syntax syntax, RowLayout layout) {
  return kRowLineTables[static_cast<size_t>(syntax)][static_cast<size_t>(layout)];
}

std::string ConvertedHeader(Syntax syntax, std::string_view input_name) {
  std::string name(input_name);
  for (char& c : name) {
    // A line break in the name would end the comment and put the rest among the code. The cast
    // keeps bytes from 128 up out of the test where char is signed, so UTF-8 names pass unchanged.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return CommentLine(syntax, name) + std::string(kLineEnd) + CommentLine(syntax, " Generated by TALVEN") +
         std::string(kLineEnd);
}

std::string DecompressedHeader(Syntax syntax, int64_t tiles) {
  return CommentLine(syntax, "decompressed with Quillo Decompress") + std::string(kLineEnd) +
         CommentLine(syntax, NumberText(tiles) + " tiles") + std::string(kLineEnd);
}

// ParsePackedTotals reads this wording back up to " bytes.", so the two must change together.
std::string TotalsPiece(int64_t tiles, int64_t bytes) {
  return NumberText(tiles) + " tiles," + NumberText(bytes) + " bytes.  ";
}

std::string SavedPiece(int64_t tiles, int64_t bytes) {
  // A tile is 8 bytes unpacked; the difference falls below zero when packing made the data longer.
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

std::optional<Syntax> PackedTitleSyntax(std::string_view line) {
  for (const SyntaxForm& each : kSyntaxes) {
    if (line.starts_with(each.comment) && line.substr(each.comment.size()) == kTitle) return each.syntax;
  }
  return std::nullopt;
}

std::optional<PackedCounts> ParsePackedTotals(std::string_view line, Syntax syntax) {
  std::optional<int64_t> tiles, bytes;
  if (!TakeText(line, FormOf(syntax).comment) || !(tiles = TakeCount(line)) || !TakeText(line, " tiles,") ||
      !(bytes = TakeCount(line)) || !TakeText(line, " bytes.")) {
    return std::nullopt;
  }
  return PackedCounts{*tiles, *bytes};
}

std::optional<uint8_t> DataLineByte(std::string_view line) {
  // Unlike ClassifyPackedLine, this trims nothing and knows a single form: head and eight binary
  // digits at the exact length.
  if (line.size() != kDataLineLength || !line.starts_with(kDataLineHead)) return std::nullopt;
  return BinaryByte(line.substr(kDataLineHead.size()));
}

// True for a line cut short at any point, the empty line included; a line of full length is
// refused even if well formed.
bool IsStartOfDataLine(std::string_view line) {
  if (line.size() >= kDataLineLength) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Within the head the character must equal the head's own; past it, it must be a binary digit.
    if (i < kDataLineHead.size() ? line[i] != kDataLineHead[i] : line[i] != '0' && line[i] != '1')
      return false;
  }
  return true;
}

PackedLine ClassifyPackedLine(std::string_view line) {
  const std::string_view text = TrimSpaces(line);
  // A data line in any syntax, the most common line: the directive, then
  // the byte. No data line is any of the others.
  for (const SyntaxForm& form : kSyntaxes) {
    if (const auto line = DataLineOf(text, form)) return *line;
  }
  // A byte in an assembler's hexadecimal (C's is its data line).
  for (const SyntaxForm& form : kSyntaxes) {
    std::string_view rest = text;
    if (form.hex || !TakeText(rest, form.hex_byte) || !rest.ends_with(form.hex_byte_after)) continue;
    rest.remove_suffix(form.hex_byte_after.size());
    if (const auto byte = HexByte(rest)) return {PackedLine::kByte, *byte};
  }
  if (text.empty()) return {PackedLine::kComment};
  for (const SyntaxForm& form : kSyntaxes) {
    if (text.starts_with(form.comment) || (!form.empty_block.empty() && text == form.empty_block)) {
      return {PackedLine::kComment};
    }
    if (!form.block_end.empty() && text == form.block_end) return {PackedLine::kArrayEnd};
    // The line that takes a header in says nothing of the data.
    if (!form.include.before.empty() && text.starts_with(form.include.before)) return {PackedLine::kComment};
  }
  // A label or a constant: first those whose line starts with its own words
  // ("#define NAME N", "const unsigned char NAME[] = {"), then those that
  // start with the name ("NAME:", "NAME: EQU N", "NAME = N").
  for (const bool named_first : {false, true}) {
    for (const SyntaxForm& form : kSyntaxes) {
      for (const AroundName& around : {form.label, form.constant}) {
        if (around.before.empty() != named_first) continue;
        if (const std::string_view name = NameIn(text, around); !name.empty()) {
          return {PackedLine::kLabel, 0, name};
        }
      }
    }
  }
  return {PackedLine::kOther};
}

// Allows the same characters as TakeName, so an accepted label is read back whole by
// ClassifyPackedLine.
bool IsLabelName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!IsNameCharacter(name[i], i == 0)) return false;
  }
  return true;
}

std::optional<std::string> LabelRefusal(Syntax syntax, std::string_view name) {
  const LabelRules& rules = FormOf(syntax).labels;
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

std::string ConstantLine(Syntax syntax, std::string_view name, int64_t value) {
  const AroundName& constant = FormOf(syntax).constant;
  return std::string(constant.before) + std::string(name) + std::string(constant.after) +
         std::to_string(value) + std::string(kLineEnd);
}

std::string TileCountLine(Syntax syntax, std::string_view label, int64_t count) {
  return ConstantLine(syntax, TileCountName(label), count);
}

std::string SizeLineBefore(Syntax syntax, std::string_view label, int64_t size) {
  if (FormOf(syntax).size_mark != SizeMark::kSizeConstant) return "";
  return ConstantLine(syntax, std::string(label) + "_SIZE", size);
}

std::string SizeLineAfter(Syntax syntax, std::string_view label) {
  const SyntaxForm& form = FormOf(syntax);
  if (form.size_mark != SizeMark::kEndLabel) return "";
  return std::string(form.label.before) + std::string(label) + "_END" + std::string(form.label.after) +
         std::string(kLineEnd);
}

void AppendPackedBytes(Syntax syntax, std::span<const uint8_t> bytes, size_t& column, std::string& out) {
  const SyntaxForm& form = FormOf(syntax);
  const RowLineTable& rows = RowLines(syntax, RowLayout::kData);
  // A row line is the indent, the byte's spelling and the line end.
  const size_t spelled = rows.length - form.data_indent - kLineEnd.size();
  for (const uint8_t byte : bytes) {
    out += column == 0 ? std::string_view(rows.slots[0].data(), form.data_indent) : std::string_view(" ");
    out += std::string_view(rows.slots[byte].data() + form.data_indent, spelled);
    if (++column == form.packed_bytes_a_line) {
      out += kLineEnd;
      column = 0;
    }
  }
}

std::string EndOfDataLines(size_t column) { return column == 0 ? "" : std::string(kLineEnd); }

std::string EmptyDataFiller(Syntax syntax) {
  const SyntaxForm& form = FormOf(syntax);
  if (form.empty_block.empty()) return "";
  return std::string(form.data_indent, ' ') + std::string(form.empty_block) + std::string(kLineEnd);
}

std::string DataStart(Syntax syntax, std::string_view label, std::optional<int64_t> count,
                      std::optional<int64_t> size) {
  const AroundName& around = FormOf(syntax).label;
  std::string lines;
  if (count) lines += TileCountLine(syntax, label, *count);
  if (size) lines += SizeLineBefore(syntax, label, *size);
  lines +=
      std::string(around.before) + std::string(label) + std::string(around.after) + std::string(kLineEnd);
  return lines;
}

std::string DataEnd(Syntax syntax) {
  const std::string_view end = FormOf(syntax).block_end;
  return end.empty() ? "" : std::string(end) + std::string(kLineEnd);
}

}  // namespace quillo
