// The lines of a header of declarations (tile_text.h), in the syntaxes that
// have one.
#include <string>

#include "tiles/tile_text.h"

namespace quillo {

// Builds the text of a header that declares packed tiles, taking the wording from the syntax's row
// of kSyntaxes. A header is HeaderStart with a guard from IncludeGuard, then Declaration lines,
// then HeaderEnd. HasHeader is to be asked first, since HeaderStart and HeaderEnd write their
// #ifndef and #endif for whatever syntax they are given.
bool HasHeader(Syntax syntax) { return !FormOf(syntax).declaration.before.empty(); }

std::string IncludeGuard(std::string_view file_name) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  file_name = file_name.substr(file_name.find_last_of("/\\") + 1);
  std::string guard;
  for (const char c : file_name) {
    if (c >= 'a' && c <= 'z') {
      guard += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      guard += c;
    } else {
      guard += '_';
    }
  }
  // A macro name cannot start with a digit: "out/8x8.h" gives QUILLO_8X8_H_INCLUDED, "tiles.h"
  // plain TILES_H_INCLUDED. An empty name also takes the prefix.
  if (guard.empty() || guard[0] < 'A' || guard[0] > 'Z') guard = "QUILLO_" + guard;
  return guard + "_INCLUDED";
}

std::string HeaderStart(Syntax syntax, std::string_view guard) {
  const std::string line_end(kLineEnd);
  // The constant's opening, "#define " in C, defines the guard too, with no value after it.
  return CommentLine(syntax, " names of the packed tiles, by quillo pack") + line_end + "#ifndef " +
         std::string(guard) + line_end + std::string(FormOf(syntax).constant.before) + std::string(guard) +
         line_end + line_end;
}

std::string HeaderEnd(Syntax /*syntax*/) { return std::string(kLineEnd) + "#endif" + std::string(kLineEnd); }

std::string Declaration(Syntax syntax, std::string_view label, std::span<const NamedValue> constants,
                        int64_t size) {
  const AroundName& declaration = FormOf(syntax).declaration;
  std::string lines;
  for (const NamedValue& constant : constants) lines += ConstantLine(syntax, constant.name, constant.value);
  lines += SizeLineBefore(syntax, label, size);
  return lines + std::string(declaration.before) + std::string(label) + std::string(declaration.after) +
         std::string(kLineEnd);
}

std::string IncludeLine(Syntax syntax, std::string_view file_name) {
  const AroundName& include = FormOf(syntax).include;
  return std::string(include.before) + std::string(file_name) + std::string(include.after) +
         std::string(kLineEnd);
}

}  // namespace quillo
