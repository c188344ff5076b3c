/*
 * Checks the matching on argument lists alone, then the writing against streams: one that takes
 * the text, one that refuses it and a null one.
 */
#include "common/usage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace quillo {
namespace {

const ToolInfo kTool{"TALVEN", "quillo-talven", "Usage: quillo-talven INPUT OUTPUT\n"};

std::optional<std::string> TextFor(std::vector<const char*> args) {
  // The tool's name goes in as argv[0], so an empty list gives argc 1 and a lone "--help" gives
  // argc 2, the one count that can be answered.
  args.insert(args.begin(), "TALVEN");
  return InfoText(static_cast<int>(args.size()), args.data(), kTool);
}

TEST(UsageTest, OnlyTheExactOptionAloneIsAnswered) {
  EXPECT_EQ(TextFor({"--help"}), std::string(kTool.usage));
  EXPECT_EQ(TextFor({"--version"}), "TALVEN (Quillo tile tools) " QUILLO_VERSION "\n");
  // Everything else is the tool's own command line: names, even with a dash.
  const std::vector<std::vector<const char*>> others = {
      {},
      {"--help", "out.z80"},
      {"in.bin", "--help"},
      {"-help"},
      {"--HELP"},
      {"--help "},
      {"--versions"},
      {"-"},
      {"-h"},
      {"--version", "--help"},
  };
  for (const auto& args : others) {
    EXPECT_EQ(TextFor(args), std::nullopt) << (args.empty() ? "(none)" : args[0]);
  }
}

TEST(UsageTest, AnswerIsWrittenAndAFailedWriteIsNoSuccess) {
  testing::ScopedTempDir dir;
  const std::string path = dir.File("answer.txt");
  const char* help[] = {"TALVEN", "--help"};
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(AnswerInfoRequest(2, help, kTool, out), 0);
  std::fclose(out);
  EXPECT_EQ(testing::ReadFile(path), std::string(kTool.usage));

  // A stream opened for reading refuses the write, which gives a failed output without needing a
  // full disk.
  std::FILE* read_only = std::fopen(path.c_str(), "rb");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EQ(AnswerInfoRequest(2, help, kTool, read_only), 1);
  std::fclose(read_only);

  const char* run[] = {"TALVEN", "a", "b"};
  // The null stream is harmless here because the function returns on the empty text before it uses
  // the stream.
  EXPECT_EQ(AnswerInfoRequest(3, run, kTool, nullptr), std::nullopt);  // nothing written
}

}  // namespace
}  // namespace quillo
