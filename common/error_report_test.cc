#include "common/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/printable.h"

namespace quillo {
namespace {

// What a name is shown as on standard error: control characters and bytes
// that are no UTF-8 escaped, the rest as it is, and every shown text read
// back as the text it came from.
TEST(PrintableTest, EscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"tiles.z80", "tiles.z80"},
      {"\x1b[2Jgone.z80", "\\x1B[2Jgone.z80"},
      {"a\tb\nc\r\x7f", "a\\x09b\\x0Ac\\x0D\\x7F"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"caf\xc3\xa9 \xe2\x96\x80", "caf\xc3\xa9 \xe2\x96\x80"},  // é and a half block
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},  // C1's CSI in UTF-8
      {"\x9b"
       "2J \xff \xc3",
       "\\x9B2J \\xFF \\xC3"},  // no UTF-8: a byte each
      {"C:\\art\\sheet.png", "C:\\art\\sheet.png"},
      {"C:\\x41\\xy", "C:\\x5Cx41\\xy"},  // a backslash that would read as an escape
      {"\\\x1b", "\\\\x1B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string shown = Printable(c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(testing::FromPrintable(shown), c.text);
  }
}

}  // namespace
}  // namespace quillo
