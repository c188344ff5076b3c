// An output that replaces an existing file replaces what the user means:
// the file a link names, with its owner and permissions; and a tool's own
// redirected standard output is written, not replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/failures/tool_run.h"

namespace quillo::failures {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

const std::vector<uint8_t> kTile = {0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18};

struct Tool {
  const char* binary;
  const char* input;
  std::string keys;
};

class ReplacementTest : public ::testing::Test {
 public:
  void SetUp() override {
    WriteFile(dir_.File("in.z80"), SourceRows(kTile));
    WriteFile(dir_.File("in.bin"), "\x18\x3C\x7E\xFF\xFF\x7E\x3C\x18");
  }
  // What the tool writes for a plain new output.
  std::string Expected(const Tool& tool) {
    EXPECT_EQ(RunTool(tool.binary, {tool.input, "plain.z80"}, dir_.path().string(), tool.keys).status, 0);
    std::string content = ReadFile(dir_.File("plain.z80"));
    std::filesystem::remove(dir_.File("plain.z80"));
    return content;
  }
  ScopedTempDir dir_;
  const Tool tools_[2] = {{kCompress, "in.z80", "\r\r"}, {kTalven, "in.bin", ""}};
};

TEST_F(ReplacementTest, ThroughASymbolicLinkTheFileItNamesIsReplaced) {
  std::filesystem::create_directory(dir_.File("real"));
  for (const Tool& tool : tools_) {
    SCOPED_TRACE(tool.binary);
    WriteFile(dir_.File("real/out.z80"), "old");
    std::filesystem::remove(dir_.File("link.z80"));
    std::filesystem::create_symlink("real/out.z80", dir_.File("link.z80"));
    Result result = RunTool(tool.binary, {tool.input, "link.z80"}, dir_.path().string(), tool.keys);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.z80")));
    EXPECT_EQ(ReadFile(dir_.File("real/out.z80")), Expected(tool));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("real")), {}), 1) << "nothing left beside";
  }
}

TEST_F(ReplacementTest, TheReplacedFileKeepsItsOwnerAndPermissions) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  for (const Tool& tool : tools_) {
    SCOPED_TRACE(tool.binary);
    WriteFile(dir_.File("out.z80"), "old");
    ASSERT_EQ(chown(dir_.File("out.z80").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir_.File("out.z80").c_str(), 0604), 0);
    EXPECT_EQ(RunTool(tool.binary, {tool.input, "out.z80"}, dir_.path().string(), tool.keys).status, 0);
    struct stat st;
    ASSERT_EQ(stat(dir_.File("out.z80").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(dir_.File("out.z80")), Expected(tool));
  }
}

// As `tool > file` with /dev/stdout as the output name: a link to the
// process's own descriptor 1 stands in for /dev/stdout here.
TEST_F(ReplacementTest, RedirectedStandardOutputIsWrittenThrough) {
  std::filesystem::create_symlink("/proc/self/fd/1", dir_.File("stdout"));
  for (const Tool& tool : tools_) {
    SCOPED_TRACE(tool.binary);
    const std::string redirected = dir_.File("transcript.txt");
    auto redirect = [&] {
      int fd = open(redirected.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(125);
    };
    Result result = RunTool(tool.binary, {tool.input, "stdout"}, dir_.path().string(), tool.keys, redirect);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("stdout")));
    std::string written = ReadFile(redirected);
    std::string expected = Expected(tool);
    // After the transcript (compress puts its report before the data).
    EXPECT_NE(written.find(expected.substr(expected.size() - 60)), std::string::npos) << written;
    if (tool.binary == kTalven) {
      EXPECT_EQ(written, expected);  // TALVEN shows nothing
    }
  }
}

}  // namespace
}  // namespace quillo::failures
