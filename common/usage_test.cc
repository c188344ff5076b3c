#include "common/usage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace quillo {
namespace {

std::optional<std::string> TextFor(std::vector<const char*> args) {
  args.insert(args.begin(), "TALVEN");
  return InfoText(static_cast<int>(args.size()), args.data(), kTalvenInfo);
}

TEST(UsageTest, OnlyTheExactOptionAloneIsAnswered) {
  EXPECT_EQ(TextFor({"--help"}), std::string(kTalvenInfo.usage));
  EXPECT_EQ(TextFor({"--version"}), "TALVEN (Quillo tile tools) " QUILLO_VERSION "\n");
  // Everything else is the tool's own command line: names, even with a dash.
  const std::vector<std::vector<const char*>> others = {
      {},           {"--help", "out.z80"}, {"in.bin", "--help"}, {"-help"},   {"--HELP"},
      {"--help "},  {"--versions"},        {"-"},                {"-h"},      {"--version", "--help"},
  };
  for (const auto& args : others) {
    EXPECT_EQ(TextFor(args), std::nullopt) << (args.empty() ? "(none)" : args[0]);
  }
}

TEST(UsageTest, EachToolSaysWhatItIsHowToCallItAndWhereTheManualIs) {
  for (const ToolInfo* tool : {&kCompressInfo, &kTalvenInfo, &kDecompressInfo}) {
    const std::string usage(tool->usage);
    // Called by the name it is installed as; the build tree's name is given too.
    EXPECT_EQ(usage.rfind("Usage: " + std::string(tool->installed) + " ", 0), 0u) << usage;
    EXPECT_NE(usage.find("in a build tree it is "), std::string::npos) << tool->name;
    EXPECT_NE(usage.find("/" + std::string(tool->name) + "."), std::string::npos) << tool->name;
    EXPECT_NE(usage.find("Exit status: 0"), std::string::npos) << tool->name;
    EXPECT_NE(usage.find("man " + std::string(tool->installed) + " "), std::string::npos) << tool->name;
    EXPECT_EQ(usage.back(), '\n');
  }
  EXPECT_NE(std::string(kCompressInfo.usage).find("Abort program?"), std::string::npos);
}

TEST(UsageTest, AnswerIsWrittenAndAFailedWriteIsNoSuccess) {
  testing::ScopedTempDir dir;
  const std::string path = dir.File("answer.txt");
  const char* help[] = {"decompress", "--help"};
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(AnswerInfoRequest(2, help, kDecompressInfo, out), 0);
  std::fclose(out);
  EXPECT_EQ(testing::ReadFile(path), std::string(kDecompressInfo.usage));

  std::FILE* read_only = std::fopen(path.c_str(), "rb");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EQ(AnswerInfoRequest(2, help, kDecompressInfo, read_only), 1);
  std::fclose(read_only);

  const char* run[] = {"decompress", "a", "b"};
  EXPECT_EQ(AnswerInfoRequest(3, run, kDecompressInfo, nullptr), std::nullopt);  // nothing written
}

}  // namespace
}  // namespace quillo
