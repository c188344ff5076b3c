// Every refusal a user can meet, produced as the user meets it, against the
// built tools: the exact report on standard output, exit status 1, and no
// file created, changed or left behind that should not be.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/failures/tool_run.h"

namespace quillo::failures {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

const std::vector<uint8_t> kTwoTiles = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};

class FailureTest : public ::testing::Test {
 public:
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string keys;
    std::string report;
    std::function<void(FailureTest&)> setup = {};
    std::function<void()> in_child = {};
    // Files the run makes as it should (a missing input is created, empty).
    std::vector<std::string> created = {};
  };

  // Each case in a folder of its own: in.z80 (two tiles), in.bin (two
  // tiles' bytes), in.cmp (a compressed source) and old.z80, an earlier
  // output.
  void FreshFolder() {
    dir_ = std::make_unique<ScopedTempDir>();
    WriteFile(File("in.z80"), SourceRows(kTwoTiles));
    WriteFile(File("in.bin"), std::string(16, '\x5a'));
    WriteFile(File("old.z80"), "the old content\r\n");
    WriteFile(File("in.cmp"), kCompressedSource);
  }
  std::string File(std::string_view name) const { return dir_->File(name); }
  void TearDown() override {
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  // Another process (this one) holds `name` locked, as an editor might.
  void HoldLock(const std::string& name) {
    lock_fd_ = open(File(name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock_fd_, 0);
    ASSERT_EQ(flock(lock_fd_, LOCK_EX | LOCK_NB), 0);
  }

  void Expect(const char* binary, const Case& c) {
    SCOPED_TRACE(c.what);
    FreshFolder();
    if (c.setup) c.setup(*this);
    Snapshot before = TakeSnapshot(dir_->path().string());
    Result result = RunTool(binary, c.args, dir_->path().string(), c.keys, c.in_child);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), c.report) << result.output;
    if (binary != kCompress) {
      EXPECT_EQ(result.output, "\r\n" + c.report + "\r\n") << "the report is all a silent tool shows";
    }
    Snapshot after = TakeSnapshot(dir_->path().string());
    for (const std::string& name : c.created) {
      ASSERT_TRUE(after.count(name)) << name << " was not created";
      EXPECT_EQ(ReadFile(File(name)), "") << name;
      after.erase(name);
    }
    EXPECT_EQ(after, before);
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
  }

  std::unique_ptr<ScopedTempDir> dir_;
  int lock_fd_ = -1;
};

std::string Compress(std::string_view message, std::string_view address) {
  return std::string(message) + " in module COMPRESS at address " + std::string(address);
}

std::string Talven(std::string_view message, std::string_view address) {
  return std::string(message) + " in module TALVEN   at address " + std::string(address);
}

std::string Decompress(std::string_view message, std::string_view address) {
  return std::string(message) + " in module DECOMPRS at address " + std::string(address);
}

const std::string kLongName(300, 'n');

TEST_F(FailureTest, CompressReportsEveryRefusal) {
  std::vector<Case> cases = {
      {"an output name of spaces only", {"in.z80", " "}, "\r\r", Compress("Bad file name or number", "0020:0000")},
      {"a control character in the name", {"in.z80", "a\tb"}, "\r\r", Compress("Bad file name", "0020:0000")},
      {"a typed output name with |", {}, "in\rout|\r", Compress("Bad file name", "0020:0000")},
      {"a folder that does not exist", {"nodir/in.z80", "out.z80"}, "\r\r", Compress("Path not found", "0010:0002")},
      {"an output in a folder that does not exist", {"in.z80", "nodir/out.z80"}, "\r\r",
       Compress("Path not found", "0020:0002")},
      {"a file named as a folder", {"in.z80/x.z80", "out.z80"}, "\r\r", Compress("Path not found", "0010:0014")},
      {"a folder as input", {"sub", "out.z80"}, "\r\r", Compress("Path/File access error", "0010:0015"),
       [](FailureTest& t) { std::filesystem::create_directory(t.File("sub")); }},
      {"a folder as output", {"in.z80", "sub"}, "\r\r", Compress("Path/File access error", "0020:0015"),
       [](FailureTest& t) { std::filesystem::create_directory(t.File("sub")); }},
      {"a read-only output", {"in.z80", "old.z80"}, "\r\r", Compress("Path/File access error", "0020:000D"),
       [](FailureTest& t) { chmod(t.File("old.z80").c_str(), 0444); }},
      {"a read-only output named as the input", {"old.z80", "old.z80"}, "\r\r",
       Compress("Path/File access error", "0020:000D"),
       [](FailureTest& t) { chmod(t.File("old.z80").c_str(), 0444); }},
      {"an input locked by another process", {"in.z80", "out.z80"}, "\r\r", Compress("Permission denied", "0010:000B"),
       [](FailureTest& t) { t.HoldLock("in.z80"); }},
      {"an output locked by another process", {"in.z80", "old.z80"}, "\r\r",
       Compress("Permission denied", "0020:000B"), [](FailureTest& t) { t.HoldLock("old.z80"); }},
      {"a full disk", {"in.z80", "/dev/full"}, "\r\r", Compress("Disk full", "0021:001C")},
      {"an input name too long", {kLongName, "out.z80"}, "\r\r", Compress("Bad file name", "0010:0024")},
      {"an output name too long", {"in.z80", kLongName}, "\r\r", Compress("Bad file name", "0020:0024")},
  };
  // Every character a name may not hold, typed into the input field: the
  // run ends before any file is opened or created.
  for (char c : std::string_view("*?\"+,:;<=>[]|")) {
    cases.push_back({std::string("a typed input name with ") + c, {}, std::string("ab") + c + "\rout\r",
                     Compress("Bad file name", "0010:0000")});
  }
  for (const Case& c : cases) Expect(kCompress, c);
}

TEST_F(FailureTest, TalvenReportsEveryRefusal) {
  const std::vector<Case> cases = {
      {"an empty command line", {}, "", Talven("Bad file name or number", "0010:0000")},
      {"a command line without a space", {"in.bin"}, "", Talven("Bad file name or number", "0010:0000")},
      {"nothing after the space", {"in.bin", ""}, "", Talven("Bad file name or number", "0020:0000")},
      {"nothing after the space, input missing", {"new.bin", ""}, "", Talven("Bad file name or number", "0020:0000"),
       {}, {}, {"new.bin"}},
      {"a control character in the name", {"in.bin", "a\tb"}, "", Talven("Bad file name", "0020:0000")},
      {"a wildcard in the input name", {"*.bin", "out.z80"}, "", Talven("Bad file name", "0010:0000")},
      {"a folder that does not exist", {"nodir/in.bin", "out.z80"}, "", Talven("Path not found", "0010:0002")},
      {"an output in a folder that does not exist", {"in.bin", "nodir/out.z80"}, "",
       Talven("Path not found", "0020:0002")},
      {"a folder as input", {"sub", "out.z80"}, "", Talven("Path/File access error", "0010:0015"),
       [](FailureTest& t) { std::filesystem::create_directory(t.File("sub")); }},
      {"a folder as output", {"in.bin", "sub"}, "", Talven("Path/File access error", "0020:0015"),
       [](FailureTest& t) { std::filesystem::create_directory(t.File("sub")); }},
      {"a read-only output", {"in.bin", "old.z80"}, "", Talven("Path/File access error", "0020:000D"),
       [](FailureTest& t) { chmod(t.File("old.z80").c_str(), 0444); }},
      {"an input locked by another process", {"in.bin", "out.z80"}, "", Talven("Permission denied", "0010:000B"),
       [](FailureTest& t) { t.HoldLock("in.bin"); }},
      {"an output locked by another process", {"in.bin", "old.z80"}, "", Talven("Permission denied", "0020:000B"),
       [](FailureTest& t) { t.HoldLock("old.z80"); }},
      {"a full disk", {"in.bin", "/dev/full"}, "", Talven("Disk full", "0021:001C")},
      {"an input name too long", {kLongName, "out.z80"}, "", Talven("Bad file name", "0010:0024")},
      {"an output name too long", {"in.bin", kLongName}, "", Talven("Bad file name", "0020:0024")},
  };
  for (const Case& c : cases) Expect(kTalven, c);
}

// The file limit lowered while the tool runs (the loader and the
// sanitizers need handles of their own at the start): compress waits at its
// prompt, TALVEN in its first read of a FIFO. Standard input, output and
// error are open; the limit leaves room for `spare` more.
TEST_F(FailureTest, DecompressReportsEveryRefusal) {
  const std::vector<Case> cases = {
      {"an empty command line", {}, "", Decompress("Bad file name or number", "0010:0000")},
      {"nothing after the space", {"in.cmp", ""}, "", Decompress("Bad file name or number", "0020:0000")},
      {"a wildcard in the input name", {"in?.cmp", "out.z80"}, "", Decompress("Bad file name", "0010:0000")},
      {"a folder that does not exist", {"nodir/in.cmp", "out.z80"}, "", Decompress("Path not found", "0010:0002")},
      {"an output in a folder that does not exist", {"in.cmp", "nodir/out.z80"}, "",
       Decompress("Path not found", "0020:0002")},
      {"a folder as output", {"in.cmp", "sub"}, "", Decompress("Path/File access error", "0020:0015"),
       [](FailureTest& t) { std::filesystem::create_directory(t.File("sub")); }},
      {"a read-only output", {"in.cmp", "old.z80"}, "", Decompress("Path/File access error", "0020:000D"),
       [](FailureTest& t) { chmod(t.File("old.z80").c_str(), 0444); }},
      {"an input locked by another process", {"in.cmp", "out.z80"}, "",
       Decompress("Permission denied", "0010:000B"), [](FailureTest& t) { t.HoldLock("in.cmp"); }},
      {"an output locked by another process", {"in.cmp", "old.z80"}, "",
       Decompress("Permission denied", "0020:000B"), [](FailureTest& t) { t.HoldLock("old.z80"); }},
      {"a full disk", {"in.cmp", "/dev/full"}, "", Decompress("Disk full", "0021:001C")},
      {"an output name too long", {"in.cmp", kLongName}, "", Decompress("Bad file name", "0020:0024")},
      {"a tile source as input", {"in.z80", "out.z80"}, "", Decompress("Not a compressed tile source", "0050:0001")},
  };
  for (const Case& c : cases) Expect(kDecompress, c);
}

TEST_F(FailureTest, NoFileHandleLeft) {
  struct Run {
    std::string what;
    const char* binary;
    std::vector<std::string> args;
    int spare;
    std::string report;
  };
  const Run runs[] = {
      {"compress, the input", kCompress, {"in.z80", "out.z80"}, 0, Compress("Too many files", "0010:0018")},
      // The replaced file is held locked while the new one is written.
      {"compress, the output", kCompress, {"in.z80", "old.z80"}, 1, Compress("Too many files", "0020:0018")},
      // TALVEN still reads its input while it makes the output, and holds
      // the replaced file locked.
      {"TALVEN, the output", kTalven, {"in.fifo", "old.z80"}, 2, Talven("Too many files", "0020:0018")},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.what);
    FreshFolder();
    ASSERT_EQ(mkfifo(File("in.fifo").c_str(), 0644), 0);
    Snapshot before = TakeSnapshot(dir_->path().string());
    // The sanitizer build's leak check at the end needs handles of its own.
    ToolRun run(r.binary, r.args, dir_->path().string(), [] { setenv("ASAN_OPTIONS", "detect_leaks=0", 1); });
    int fifo = -1;
    if (r.binary == kCompress) {
      ASSERT_TRUE(run.WaitForOutput("Input File:"));
    } else {
      fifo = open(File("in.fifo").c_str(), O_WRONLY | O_CLOEXEC);  // waits for TALVEN's open
      ASSERT_GE(fifo, 0);
    }
    rlimit lim{static_cast<rlim_t>(3 + r.spare), static_cast<rlim_t>(3 + r.spare)};
    ASSERT_EQ(prlimit(run.Pid(), RLIMIT_NOFILE, &lim, nullptr), 0);
    run.Keys("\r\r");
    if (fifo >= 0) {
      ASSERT_EQ(write(fifo, "\x18\x3c\x7e\xff", 4), 4);
      close(fifo);
    }
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_EQ(Report(run.Output()), r.report);
    EXPECT_EQ(TakeSnapshot(dir_->path().string()), before);
  }
}

// A small file system of the test's own, mounted where only this test
// process and the tools it starts see it; gone when the process ends.
class SmallDiskTest : public FailureTest {
 public:
  void Mount(const std::string& options) {
    FreshFolder();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no small file system: mounting one needs root (" << strerror(errno) << ")";
    }
    disk_ = File("disk");
    std::filesystem::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      GTEST_SKIP() << "no small file system: " << strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    FailureTest::TearDown();
  }
  std::string disk_;
  bool mounted_ = false;
};

TEST_F(SmallDiskTest, SameNameReplacementOnAFullDiskKeepsTheSource) {
  Mount("size=64k");
  if (!mounted_) return;
  // Forty kilobytes of raw tiles: the compressed source is larger still and
  // does not fit beside it.
  std::vector<uint8_t> rows;
  for (int i = 0; i < 2700; ++i) rows.push_back(static_cast<uint8_t>(i * 37 + i / 8));
  WriteFile(disk_ + "/tiles.z80", SourceRows(rows));
  WriteFile(disk_ + "/tiles.bin", std::string(4096, '\x42'));
  // Sixteen kilobytes of compressed all-0 tiles: seven times that decoded.
  {
    ScopedTempDir scratch;
    WriteFile(scratch.File("zero.z80"), SourceRows(std::vector<uint8_t>(8 * 480, 0)));
    ASSERT_EQ(RunTool(kCompress, {"zero.z80", "zero.cmp"}, scratch.path().string(), "\r\r").status, 0);
    WriteFile(disk_ + "/tiles.cmp", ReadFile(scratch.File("zero.cmp")));
  }
  struct Run {
    const char* binary;
    std::vector<std::string> args;
    std::string keys;
    std::string report;
  };
  const Run runs[] = {
      {kCompress, {"tiles.z80", "tiles.z80"}, "\r\r", Compress("Disk full", "0021:001C")},
      {kTalven, {"tiles.bin", "tiles.bin"}, "", Talven("Disk full", "0021:001C")},
      {kDecompress, {"tiles.cmp", "tiles.cmp"}, "", Decompress("Disk full", "0021:001C")},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.binary);
    Snapshot before = TakeSnapshot(disk_);
    Result result = RunTool(r.binary, r.args, disk_, r.keys);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), r.report);
    EXPECT_EQ(TakeSnapshot(disk_), before) << "the source is as it was, nothing left beside it";
  }
}

TEST_F(SmallDiskTest, AFullFolderIsTooManyFiles) {
  Mount("size=64k,nr_inodes=2");  // the folder itself and one file
  if (!mounted_) return;
  WriteFile(disk_ + "/in.z80", SourceRows(kTwoTiles));
  struct Run {
    const char* binary;
    std::vector<std::string> args;
    std::string keys;
    std::string report;
  };
  const Run runs[] = {
      {kCompress, {"in.z80", "out.z80"}, "\r\r", Compress("Too many files", "0020:001C")},
      {kCompress, {"in.z80", "in.z80"}, "\r\r", Compress("Too many files", "0020:001C")},
      {kCompress, {"new.z80", "out.z80"}, "\r\r", Compress("Too many files", "0010:001C")},
      {kTalven, {"in.z80", "out.z80"}, "", Talven("Too many files", "0020:001C")},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.args[0] + " " + r.args[1]);
    Snapshot before = TakeSnapshot(disk_);
    Result result = RunTool(r.binary, r.args, disk_, r.keys);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), r.report);
    EXPECT_EQ(TakeSnapshot(disk_), before);
  }
}

// Another user's file in a folder anyone may write: the move would replace
// it, but the user may not write the file, so it is refused.
TEST_F(FailureTest, AnotherUsersFileIsNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tools as another user";
  FreshFolder();
  chmod(dir_->path().c_str(), 0777);
  chmod(File("in.z80").c_str(), 0644);
  chmod(File("in.bin").c_str(), 0644);
  chmod(File("old.z80").c_str(), 0644);
  auto as_nobody = [] {
    gid_t none[] = {65534};
    if (setgroups(1, none) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
  };
  // The build may lie in a folder that only its owner may enter.
  pid_t probe = fork();
  if (probe == 0) {
    as_nobody();
    _exit(access(kCompress, X_OK) == 0 && access(kTalven, X_OK) == 0 && chdir(dir_->path().c_str()) == 0 ? 0 : 1);
  }
  int probed = 0;
  waitpid(probe, &probed, 0);
  if (!WIFEXITED(probed) || WEXITSTATUS(probed) != 0) {
    GTEST_SKIP() << "user nobody cannot reach the built tools or the test folder";
  }
  const Case cases[] = {
      {"compress", {"in.z80", "old.z80"}, "\r\r", Compress("Path/File access error", "0020:000D"), {}, as_nobody},
      {"TALVEN", {"in.bin", "old.z80"}, "", Talven("Path/File access error", "0020:000D"), {}, as_nobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Snapshot before = TakeSnapshot(dir_->path().string());
    Result result = RunTool(c.what == "compress" ? kCompress : kTalven, c.args, dir_->path().string(), c.keys,
                            c.in_child);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), c.report) << result.output;
    EXPECT_EQ(TakeSnapshot(dir_->path().string()), before);
  }
}

}  // namespace
}  // namespace quillo::failures
