// Fills the lists of syntaxes that are made from their table
// (tiles/syntaxes.h) when the tree is built:
//   syntax_list TEMPLATE OUTPUT
// copies TEMPLATE to OUTPUT with @SYNTAX_NAMES@ replaced by the names,
// each after a space (quillo's completion), and every line that holds
// @SYNTAX_OPTIONS@ replaced by an <option> line for each syntax, indented
// as that line was (the page's list).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "tiles/syntaxes.h"

namespace quillo {
namespace {

constexpr std::string_view kNames = "@SYNTAX_NAMES@";
constexpr std::string_view kOptions = "@SYNTAX_OPTIONS@";

std::string Names() {
  std::string names;
  for (const SyntaxForm& each : kSyntaxes) names += (names.empty() ? "" : " ") + std::string(each.name);
  return names;
}

std::string Html(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Each syntax's <option>, its file's suffix beside it for a download's name.
std::string Options(std::string_view indent) {
  std::string lines;
  for (const SyntaxForm& each : kSyntaxes) {
    lines += std::string(indent) + "<option value=\"" + Html(each.name) + "\" data-suffix=\"" +
             Html(each.file_suffix) + "\">" + Html(each.title) + "</option>\n";
  }
  return lines;
}

std::string Filled(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (const size_t at = line.find(kOptions); at != std::string::npos) {
      out += Options(line.substr(0, line.find_first_not_of(' ')));
      continue;
    }
    for (size_t at; (at = line.find(kNames)) != std::string::npos;) line.replace(at, kNames.size(), Names());
    out += line + "\n";
  }
  return out;
}

}  // namespace
}  // namespace quillo

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: syntax_list TEMPLATE OUTPUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "syntax_list: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << quillo::Filled(text);
  out.close();
  if (!out) {
    std::fprintf(stderr, "syntax_list: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
