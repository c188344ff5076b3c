// The lists of syntaxes written by hand, held to their table
// (tiles/syntaxes.h): the man page's --syntax entry names every syntax, and
// docs/quillo.md's table of them has a row for each and for no other.
// quillo's help, its completion and the page's list are made from the
// table itself.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tiles/syntaxes.h"

namespace quillo {
namespace {

const std::string kSourceDir = QUILLO_SOURCE_DIR;

// The arguments of a man page's macro line, as groff takes them: split at
// spaces, a quoted one whole.
std::vector<std::string> MacroArguments(const std::string& line) {
  std::vector<std::string> arguments;
  for (size_t at = line.find(' '); at != std::string::npos && at < line.size();) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    const bool quoted = line[at] == '"';
    const size_t end = quoted ? line.find('"', at + 1) : line.find(' ', at);
    arguments.push_back(line.substr(at + (quoted ? 1 : 0), end - at - (quoted ? 1 : 0)));
    at = end == std::string::npos ? end : end + (quoted ? 1 : 0);
  }
  return arguments;
}

// The words set in bold in the man page's entry for `option`: each word
// of a .B line and every other one of a .BR line, from the first.
std::set<std::string> BoldWordsOfEntry(const std::string& page, const std::string& option) {
  std::istringstream lines(page);
  std::set<std::string> bold;
  bool in_entry = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == ".TP") in_entry = false;
    if (line.starts_with(".BR \\-\\-" + option + " ")) in_entry = true;
    if (!in_entry) continue;
    const std::vector<std::string> arguments = MacroArguments(line);
    if (line.starts_with(".B ")) bold.insert(arguments.begin(), arguments.end());
    if (line.starts_with(".BR ")) {
      for (size_t i = 0; i < arguments.size(); i += 2) bold.insert(arguments[i]);
    }
  }
  return bold;
}

TEST(SyntaxListsTest, TheManPageNamesEverySyntax) {
  const std::set<std::string> bold =
      BoldWordsOfEntry(testing::ReadFile(kSourceDir + "/man/quillo.1"), "syntax");
  ASSERT_FALSE(bold.empty()) << "no --syntax entry in man/quillo.1";
  for (const SyntaxForm& syntax : kSyntaxes) {
    EXPECT_TRUE(bold.contains(std::string(syntax.name))) << "man/quillo.1's --syntax entry: " << syntax.name;
  }
}

TEST(SyntaxListsTest, TheDocsTableHasARowForEachSyntaxAndNoOther) {
  // The rows of the table headed "| `--syntax` |": their first cells.
  std::istringstream lines(testing::ReadFile(kSourceDir + "/docs/quillo.md"));
  std::vector<std::string> rows;
  bool in_table = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("| `--syntax` |")) {
      in_table = true;
      continue;
    }
    if (!in_table || line.starts_with("|---")) continue;
    if (!line.starts_with("| `")) break;
    rows.push_back(line.substr(3, line.find('`', 3) - 3));
  }
  std::vector<std::string> names;
  for (const SyntaxForm& syntax : kSyntaxes) names.emplace_back(syntax.name);
  EXPECT_EQ(rows, names) << "docs/quillo.md's table of syntaxes";
}

}  // namespace
}  // namespace quillo
