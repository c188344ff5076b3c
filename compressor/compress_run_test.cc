/*
 * Runs the whole compressor on scripted keys in a temporary folder and checks the exit status, the
 * files left behind and the console transcript. Most tests write a source file, call Run with a
 * command line and keys, and then compare. The default names and the help text are checked
 * directly, without a run.
 */
#include "compressor/compress_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/run.h"
#include "testing/compress_transcripts.h"
#include "testing/fake_console.h"
#include "testing/help_text.h"
#include "testing/temp_dir.h"
#include "testing/tool_test.h"

namespace quillo {
namespace {

using testing::ReadFile;
using testing::WriteFile;

std::string DbLines(std::initializer_list<const char*> rows) {
  std::string s;
  for (const char* r : rows) s += std::string("              .db %") + r + "\r\n";
  return s;
}

std::string Repeat(const char* row, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += std::string("              .db %") + row + "\r\n";
  return s;
}

// Runs the compressor in a folder of its own, as if started there.
class CompressRunTest : public testing::ToolTest {
 protected:
  // Goes through RunTool, so that failures come back as an exit status and a report in the
  // transcript instead of an exception in the test. The lambda may hold `line` by reference
  // because the run is over when RunTool returns its status.
  int Run(std::string_view command_line, std::vector<std::string> keys, bool interactive = false) {
    const CommandLine line = CommandLineText(command_line);
    return RunTool(
        kCompressModule, std::move(keys), [&](Console& c) { RunCompressor(c, line); }, interactive);
  }
};

std::string Screens(const std::string& in_default, const std::string& out_default) {
  return testing::BothFields(in_default, out_default);
}

// The space after TILES.Z80 is expected: the first name keeps the blank that separates it from the
// second.
TEST_F(CompressRunTest, TwoTileSampleFileAndReport) {
  WriteFile("tiles.z80", Repeat("00000000", 8) + Repeat("00011000", 8));
  EXPECT_EQ(Run("tiles.z80 out.z80", {"\r", "\r"}), 0);
  EXPECT_EQ(ReadFile("out.z80"), testing::kTwoTilesPacked);
  EXPECT_EQ(Transcript(), Screens("TILES.Z80 ", "OUT.Z80") + testing::kTwoTilesReport);
}

TEST_F(CompressRunTest, StatisticsLines) {
  struct Case {
    const char* name;
    std::string source;
    const char* line;
  };
  std::string eight_blank_tiles;
  for (int i = 0; i < 8; ++i) eight_blank_tiles += Repeat("00000000", 8);
  // A blank tile takes 17 bits. Eight make 136 bits, exactly 17 bytes, and 136 / 512 is 26.6%,
  // shown as 27. One alone is padded to 24 bits, and 24 / 64 is 37.5%, shown as 38, while the raw
  // tile's 72 / 64 is 112.5%, shown as 112: a half goes to the even neighbour.
  const Case cases[] = {
      {"one raw tile: saved is negative, 112.5 goes to 112",
       DbLines(
           {"00000001", "00000010", "00000100", "00001000", "00010000", "00100000", "01000000", "10000000"}),
       "; 1 tiles, 9 bytes.  -1 bytes saved.   (ratio 112%)"},
      {"one blank tile: 37.5 goes to 38", Repeat("00000000", 8),
       "; 1 tiles, 3 bytes.   5 bytes saved.   (ratio 38%)"},
      {"eight blank tiles: nothing appended", eight_blank_tiles,
       "; 8 tiles, 17 bytes.   47 bytes saved.   (ratio 27%)"},
      {"seventeen rows: the last is dropped", Repeat("00000000", 17),
       "; 2 tiles, 5 bytes.   11 bytes saved.   (ratio 31%)"},
      {"no complete tile", Repeat("00000000", 7), "; 0 tiles, 0 bytes.   0 bytes saved.   (no tiles)"},
  };
  for (const Case& c : cases) {
    WriteFile("in.z80", c.source);
    ASSERT_EQ(Run("in.z80 out.z80", {"\r", "\r"}), 0) << c.name;
    std::string file = ReadFile("out.z80");
    size_t first_end = file.find("\r\n");
    // Cuts out the file's second line, between the first two line ends; the + 2 steps over CR LF.
    EXPECT_EQ(file.substr(first_end + 2, file.find("\r\n", first_end + 2) - first_end - 2), c.line) << c.name;
  }
}

// With no tiles there is nothing to divide by, so words take the place of the ratio. Comparing the
// whole file also shows that no data line follows the two header lines.
TEST_F(CompressRunTest, NoTileReportShowsZeroCounts) {
  WriteFile("empty.z80", "");
  EXPECT_EQ(Run("empty.z80 out.z80", {"\r", "\r"}), 0);
  EXPECT_EQ(ReadFile("out.z80"),
            ";compressed with Quillo Compress\r\n; 0 tiles, 0 bytes.   0 bytes saved.   (no tiles)\r\n");
  EXPECT_NE(
      Transcript().find(" 0 tiles, 0 bytes.   0 bytes saved.   (no tiles)\r\n\r\nCompression Details:\r\n"
                        " 0 uncompressable tiles.\r\n"),
      std::string::npos);
}

TEST_F(CompressRunTest, DefaultNamesFromTheCommandLine) {
  struct Case {
    const char* command_line;
    const char* input;
    const char* output;
  };
  // The split is at the first blank after a name: that blank stays with the input and everything
  // after it, further blanks included, is the output. Blanks at the very start are dropped, and a
  // single name without a blank after it is the output.
  const Case cases[] = {
      {"", "Input.z80", "Output.z80"},
      {"TILES.Z80", "Input.z80", "TILES.Z80"},
      {"TILES.Z80 OUT.Z80", "TILES.Z80 ", "OUT.Z80"},
      {"tiles.z80 out.z80", "TILES.Z80 ", "OUT.Z80"},
      {"TILES.Z80 ", "TILES.Z80 ", "Output.z80"},
      {"TILES.Z80 OUT.Z80  ", "TILES.Z80 ", "OUT.Z80  "},
      {"TILES.Z80  OUT.Z80", "TILES.Z80 ", " OUT.Z80"},
      {"X Y Z", "X ", "Y Z"},
      {"   lead", "Input.z80", "LEAD"},
  };
  for (const Case& c : cases) {
    DefaultNames names = DefaultFileNames(CommandLineText(c.command_line));
    EXPECT_EQ(names.input, c.input) << c.command_line;
    EXPECT_EQ(names.output, c.output) << c.command_line;
  }
}

TEST_F(CompressRunTest, EnterAtBothPromptsUsesTheNamesAsTyped) {
  WriteFile("tiles.z80", Repeat("11111111", 8));
  EXPECT_EQ(Run("tiles.z80 out.z80", {"\r", "\r"}), 0);
  EXPECT_TRUE(std::filesystem::exists("out.z80"));
  // These two checks need a file system that tells upper from lower case; elsewhere OUT.Z80 would
  // be found as out.z80.
  EXPECT_FALSE(std::filesystem::exists("OUT.Z80"));
  EXPECT_FALSE(std::filesystem::exists("TILES.Z80"));
}

TEST_F(CompressRunTest, TypedNamesAreFoundWhateverTheirCase) {
  WriteFile("sprites.z80", Repeat("11111111", 8));
  // SPRITES becomes SPRITES.Z80 and still has to find sprites.z80. The output does not exist yet,
  // so it is created as typed with the extension added: packed.Z80.
  auto keys = testing::Keys("SPRITES\rpacked\r");
  EXPECT_EQ(Run("", keys), 0);
  EXPECT_NE(ReadFile("packed.Z80").find("; 1 tiles"), std::string::npos);
}

TEST_F(CompressRunTest, SameNameReplacesTheSource) {
  WriteFile("t.z80", Repeat("00000000", 8));
  EXPECT_EQ(Run("t.z80 t.z80", {"\r", "\r"}), 0);
  // The title is 32 characters, 34 with its CR LF.
  EXPECT_EQ(ReadFile("t.z80").substr(0, 34), ";compressed with Quillo Compress\r\n");
}

TEST_F(CompressRunTest, AbortLeavesEveryFileAsItWas) {
  WriteFile("in.z80", Repeat("00000000", 8));
  WriteFile("out.z80", "old");
  // Enter takes the input name, Esc in the second field brings the abort question, and Y ends the
  // run with status 0 before any file is opened.
  EXPECT_EQ(Run("in.z80 out.z80", {"\r", "\x1b", "Y"}), 0);
  EXPECT_EQ(ReadFile("out.z80"), "old");
  EXPECT_TRUE(Transcript().ends_with("Abort program?\r\n\r\n"));
}

TEST_F(CompressRunTest, KeysRunningOutEndWithFailureAndNoOutput) {
  WriteFile("in.z80", Repeat("00000000", 8));
  // The single Enter answers the first field only, so the run fails at the second, before the
  // output is created.
  EXPECT_EQ(Run("in.z80 out.z80", {"\r"}), 1);
  EXPECT_FALSE(std::filesystem::exists("out.z80"));
}

// The run says where the keys ran out, also when they run out at the key a
// failure report waits for at a terminal; an end that needs no more keys
// says nothing.
TEST_F(CompressRunTest, KeysRunningOutNameTheQuestion) {
  struct Case {
    const char* keys;
    bool interactive;
    int status;
    std::vector<std::string> ran_out_at;
  };
  // N returns to the field, so the keys run out there, while Esc alone leaves the abort question
  // open. The bad name a*b fails only after both fields are answered; at a terminal its report
  // then waits for one more key, which the x supplies.
  const Case cases[] = {
      {"\r\r", false, 0, {}},
      {"\r\x1bN", false, 1, {"the output file name"}},
      {"\r\x1b", false, 1, {"the abort question"}},
      {"a*b\r\r", false, 1, {}},
      {"a*b\r\r", true, 1, {"\"Hit any key\""}},
      {"a*b\r\rx", true, 1, {}},
  };
  WriteFile("in.z80", Repeat("00000000", 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)) + (c.interactive ? " at a terminal" : ""));
    EXPECT_EQ(Run("in.z80 out.z80", testing::Keys(c.keys), c.interactive), c.status);
    EXPECT_EQ(RanOutAt(), c.ran_out_at);
  }
}

TEST_F(CompressRunTest, FailureReport) {
  struct Case {
    std::vector<std::string> keys;
    const char* report;
  };
  // The name carries the extension because typing "folder" asks for folder.Z80; a directory there
  // makes creating the output fail.
  std::filesystem::create_directory("folder.Z80");
  const Case cases[] = {
      {testing::Keys("a*b\r\r"), "\r\nBad file name in module COMPRESS at address 0010:0000\r\n"},
      {testing::Keys("in\rfolder\r"),
       "\r\nPath/File access error in module COMPRESS at address 0020:0015\r\n"},
  };
  // Must exist so that the second case gets past opening its input and fails at the output
  // instead.
  WriteFile("in.Z80", "");
  for (const Case& c : cases) {
    EXPECT_EQ(Run("", c.keys), 1);
    EXPECT_TRUE(Transcript().ends_with(c.report)) << Transcript();
  }
}

TEST(CompressHelpTest, SaysHowToCallItTheKeysAndWhereTheManualIs) {
  testing::ExpectHelpText(kCompressInfo);
  EXPECT_NE(std::string(kCompressInfo.usage).find("Abort program?"), std::string::npos);
}

}  // namespace
}  // namespace quillo
