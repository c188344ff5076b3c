// Arbitrary bytes as the text after the program name: the command-line text
// keeps the typed spelling beside the upper-cased one, the split gives back
// the whole text, and every name it gives is either refused with a name
// message or comes back as a name without spaces around it or forbidden
// characters in it. The line on standard error that would name them holds
// no control character and no byte that is not UTF-8, and reads back as the
// bytes it names.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/command_line.h"
#include "common/error_report.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "testing/printable.h"

namespace {

using namespace quillo;

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckName(const std::string& name) {
  try {
    const std::string checked = CheckFileName(name, kOpOpenInput);
    Check(!checked.empty() && checked.front() != ' ' && checked.back() != ' ');
    Check(name.find(checked) != std::string::npos);
    for (size_t i = 0; i < checked.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(checked[i]);
      Check(c >= 32);
      Check(std::string_view("*?\"+,;<=>[]|").find(static_cast<char>(c)) == std::string_view::npos);
      const char drive = checked[0];
      Check(c != ':' || (i == 1 && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))));
    }
  } catch (const RunFailure& failure) {
    Check(failure.failure == Failure::kBadFileName || failure.failure == Failure::kBadFileNameOrNumber);
    Check(failure.operation == kOpOpenInput);
  }
}

void CheckShown(std::string_view text) {
  const std::string shown = Printable(text);
  Check(testing::FromPrintable(shown) == text);
  Check(IsValidUtf8(shown));
  for (size_t i = 0; i < shown.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(shown[i]);
    Check(c >= 0x20 && c != 0x7F);
    // No C1 control in its UTF-8 form either.
    Check(c != 0xC2 || i + 1 == shown.size() || static_cast<unsigned char>(shown[i + 1]) >= 0xA0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  CheckShown(raw);
  const CommandLine line = CommandLineText(raw);

  std::string_view cut = raw.substr(0, raw.find_first_of(std::string_view("\r\0", 2)));
  cut.remove_prefix(std::min(cut.size(), cut.find_first_not_of(' ')));
  Check(line.typed == cut);
  Check(line.text.size() == line.typed.size());
  for (size_t i = 0; i < line.text.size(); ++i) {
    const char typed = line.typed[i];
    Check(line.text[i] == (typed >= 'a' && typed <= 'z' ? static_cast<char>(typed - 32) : typed));
  }

  for (const std::string* text : {&line.text, &line.typed}) {
    const SplitNames names = SplitCommandLine(*text);
    Check(names.first + names.second == *text);
    const size_t space = text->find(' ');
    if (space == std::string::npos) {
      Check(names.first.empty());
    } else {
      Check(names.first.size() == space + 1 && names.first.back() == ' ');
    }
    CheckName(names.first);
    CheckName(names.second);
  }
  return 0;
}
