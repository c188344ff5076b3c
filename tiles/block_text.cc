// The text of the blocks beside a text form's tiles: their colours and the
// map of a picture's cells (tile_text.h).
#include <charconv>
#include <string>

#include "tiles/tile_text.h"

namespace quillo {
namespace {

// Names the blocks that stand beside the tiles, tells a block's kind from its label, and writes
// and reads the comment lines that say what a text holds. MarkLines and ReadMarkLine are a pair
// built on the same two marks. A caller can pass one TextMarks for successive lines; a refused
// line leaves it as it was.
constexpr std::string_view kColoursMark = " colours: ";
constexpr std::string_view kMapMark = " map: ";

// A count of cells in plain decimal, as a map mark writes it.
bool TakeCells(std::string_view& text, uint32_t& cells) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cells);
  // The checks before text[0] make sure there is a digit to look at. Zero is refused because a
  // width of 0 means no map, and a leading 0 because MarkLines writes none.
  if (error != std::errc() || end == text.data() || cells == 0 || text[0] == '0') return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

// marks is set only after both numbers are read, so "32x" leaves no width behind.
bool ReadMapMark(std::string_view text, TextMarks& marks) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (!TakeCells(text, width) || !text.starts_with('x')) return false;
  text.remove_prefix(1);
  if (!TakeCells(text, height) || !text.empty()) return false;
  marks.map_width = width;
  marks.map_height = height;
  return true;
}

}  // namespace

std::string ColoursName(std::string_view label) { return std::string(label) + "_COLOURS"; }
std::string MapName(std::string_view label) { return std::string(label) + "_MAP"; }
std::string MapWidthName(std::string_view label) { return MapName(label) + "_WIDTH"; }
std::string MapHeightName(std::string_view label) { return MapName(label) + "_HEIGHT"; }

// Goes by the ending alone: screen_MAP is a map, but screen_MAP_WIDTH is no block.
BlockKind BlockOfLabel(std::string_view name) {
  if (name.ends_with("_INDEX")) return BlockKind::kIndex;
  if (name.ends_with("_COLOURS")) return BlockKind::kColours;
  if (name.ends_with("_MAP")) return BlockKind::kMap;
  return BlockKind::kNone;
}

std::string MarkLines(Syntax syntax, const TextMarks& marks) {
  std::string lines;
  if (!marks.colours.empty())
    lines += CommentLine(syntax, std::string(kColoursMark) + marks.colours) + std::string(kLineEnd);
  if (marks.map_width != 0) {
    lines += CommentLine(syntax, std::string(kMapMark) + std::to_string(marks.map_width) + "x" +
                                     std::to_string(marks.map_height)) +
             std::string(kLineEnd);
  }
  return lines;
}

// Takes the line without its line end; a \r left on it would make a map mark fail.
bool ReadMarkLine(std::string_view line, TextMarks& marks) {
  for (const SyntaxForm& form : kSyntaxes) {
    if (!line.starts_with(form.comment)) continue;
    std::string_view text = line.substr(form.comment.size());
    if (text.starts_with(kColoursMark)) {
      text.remove_prefix(kColoursMark.size());
      if (text.empty() || !IsLabelName(text)) return false;
      marks.colours = std::string(text);
      return true;
    }
    if (text.starts_with(kMapMark)) return ReadMapMark(text.substr(kMapMark.size()), marks);
  }
  return false;
}

}  // namespace quillo
