// Every refusal a user can meet, produced as the user meets it, against the
// built tools: the exact report on standard output, exit status 1, and no
// file created, changed or left behind that should not be.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/failures/tools.h"

namespace quillo::failures {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

const std::vector<uint8_t>& kTwoTiles = testing::kTwoTilesRows;

class FailureTest : public ::testing::Test {
 public:
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string keys;
    Reported reported;
    std::function<void(FailureTest&)> setup = {};
    std::function<void()> in_child = {};  // in the tool's process, before it starts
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

  // The run's reports, and nothing changed, made or left behind: not in its
  // folder, not in its $TMPDIR, not in /tmp.
  void Expect(const char* binary, const Case& c) {
    SCOPED_TRACE(c.what);
    FreshFolder();
    if (c.setup) c.setup(*this);
    Snapshot before = TakeSnapshot(dir_->path().string());
    ScopedTempDir tmpdir;
    Process run({.program = binary,
                 .args = c.args,
                 .dir = dir_->path(),
                 .keys = c.keys,
                 .env = {{"TMPDIR", tmpdir.path().string()}},
                 .in_child = c.in_child});
    const Result result = run.Wait();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), c.reported.report) << result.output;
    if (binary != kCompress) {
      EXPECT_EQ(result.output, "\r\n" + c.reported.report + "\r\n")
          << "the report is all a silent tool shows";
    }
    EXPECT_EQ(result.errors, c.reported.error_line);
    EXPECT_EQ(TakeSnapshot(dir_->path().string()), before);
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir.path()));
    EXPECT_EQ(TemporariesOf(run.Pid(), "/tmp"), std::vector<std::string>{});
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
  }

  std::unique_ptr<ScopedTempDir> dir_;
  int lock_fd_ = -1;
};

const std::string kLongName(300, 'n');

// A link whose file, or whose folder, does not exist.
auto Link(const std::string& target, const std::string& name) {
  return [target, name](FailureTest& t) { std::filesystem::create_symlink(target, t.File(name)); };
}

auto Folder(const std::string& name) {
  return [name](FailureTest& t) { std::filesystem::create_directory(t.File(name)); };
}

auto ReadOnly(const std::string& name) {
  return [name](FailureTest& t) { chmod(t.File(name).c_str(), 0444); };
}

auto Locked(const std::string& name) {
  return [name](FailureTest& t) { t.HoldLock(name); };
}

TEST_F(FailureTest, CompressReportsEveryRefusal) {
  std::vector<Case> cases = {
      {"an output name of spaces only",
       {"in.z80", " "},
       "\r\r",
       Compress("Bad file name or number", "0020:0000", "")},
      // The line on standard error shows it escaped, as every name there.
      {"a control character in the name",
       {"in.z80", "a\tb"},
       "\r\r",
       Compress("Bad file name", "0020:0000", "a\\x09b")},
      {"a typed output name with |", {}, "in\rout|\r", Compress("Bad file name", "0020:0000", "out|.Z80")},
      {"a missing input", {"new.z80", "old.z80"}, "\r\r", Compress("File not found", "0010:0002", "new.z80")},
      {"a typed input name that names no file",
       {"in.z80", "old.z80"},
       "tlies\r\r",
       Compress("File not found", "0010:0002", "tlies.Z80")},
      {"an input that is a link to no file",
       {"link.z80", "old.z80"},
       "\r\r",
       Compress("File not found", "0010:0002", "link.z80"),
       Link("gone.z80", "link.z80")},
      {"a folder that does not exist",
       {"nodir/in.z80", "out.z80"},
       "\r\r",
       Compress("Path not found", "0010:0002", "nodir/in.z80")},
      {"an output in a folder that does not exist",
       {"in.z80", "nodir/out.z80"},
       "\r\r",
       Compress("Path not found", "0020:0002", "nodir/out.z80")},
      {"an output that is a link into a folder that does not exist",
       {"in.z80", "link.z80"},
       "\r\r",
       Compress("Path not found", "0020:0002", "link.z80"),
       Link("nodir/out.z80", "link.z80")},
      {"a file named as a folder",
       {"in.z80/x.z80", "out.z80"},
       "\r\r",
       Compress("Path not found", "0010:0014", "in.z80/x.z80")},
      {"a folder as input",
       {"sub", "out.z80"},
       "\r\r",
       Compress("Path/File access error", "0010:0015", "sub"),
       Folder("sub")},
      {"a folder as output",
       {"in.z80", "sub"},
       "\r\r",
       Compress("Path/File access error", "0020:0015", "sub"),
       Folder("sub")},
      {"a read-only output",
       {"in.z80", "old.z80"},
       "\r\r",
       Compress("Path/File access error", "0020:000D", "old.z80"),
       ReadOnly("old.z80")},
      {"a read-only output named as the input",
       {"old.z80", "old.z80"},
       "\r\r",
       Compress("Path/File access error", "0020:000D", "old.z80"),
       ReadOnly("old.z80")},
      {"an input locked by another process",
       {"in.z80", "out.z80"},
       "\r\r",
       Compress("Permission denied", "0010:000B", "in.z80"),
       Locked("in.z80")},
      {"an output locked by another process",
       {"in.z80", "old.z80"},
       "\r\r",
       Compress("Permission denied", "0020:000B", "old.z80"),
       Locked("old.z80")},
      {"a full disk", {"in.z80", "/dev/full"}, "\r\r", Compress("Disk full", "0021:001C", "/dev/full")},
      {"an input name too long",
       {kLongName, "out.z80"},
       "\r\r",
       Compress("Bad file name", "0010:0024", kLongName)},
      {"an output name too long",
       {"in.z80", kLongName},
       "\r\r",
       Compress("Bad file name", "0020:0024", kLongName)},
  };
  // Every character a name may not hold, typed into the input field: the
  // run ends before any file is opened or created.
  for (char c : std::string_view("*?\"+,:;<=>[]|")) {
    const std::string typed = std::string("ab") + c;
    cases.push_back({"a typed input name with " + typed,
                     {},
                     typed + "\rout\r",
                     Compress("Bad file name", "0010:0000", typed + ".Z80")});
  }
  for (const Case& c : cases) Expect(kCompress, c);
}

TEST_F(FailureTest, TalvenReportsEveryRefusal) {
  const std::vector<Case> cases = {
      {"an empty command line", {}, "", Talven("Bad file name or number", "0010:0000", "")},
      {"a command line without a space", {"in.bin"}, "", Talven("Bad file name or number", "0010:0000", "")},
      {"nothing after the space", {"in.bin", ""}, "", Talven("Bad file name or number", "0020:0000", "")},
      // The input is opened first.
      {"nothing after the space, input missing",
       {"new.bin", ""},
       "",
       Talven("File not found", "0010:0002", "new.bin")},
      {"a missing input", {"new.bin", "old.z80"}, "", Talven("File not found", "0010:0002", "new.bin")},
      {"a control character in the name",
       {"in.bin", "a\x1b[2J"},
       "",
       Talven("Bad file name", "0020:0000", "a\\x1B[2J")},
      {"a wildcard in the input name",
       {"*.bin", "out.z80"},
       "",
       Talven("Bad file name", "0010:0000", "*.bin")},
      {"a folder that does not exist",
       {"nodir/in.bin", "out.z80"},
       "",
       Talven("Path not found", "0010:0002", "nodir/in.bin")},
      {"an output in a folder that does not exist",
       {"in.bin", "nodir/out.z80"},
       "",
       Talven("Path not found", "0020:0002", "nodir/out.z80")},
      {"an output that is a link into a folder that does not exist",
       {"in.bin", "link.z80"},
       "",
       Talven("Path not found", "0020:0002", "link.z80"),
       Link("nodir/out.z80", "link.z80")},
      {"a folder as input",
       {"sub", "out.z80"},
       "",
       Talven("Path/File access error", "0010:0015", "sub"),
       Folder("sub")},
      {"a folder as output",
       {"in.bin", "sub"},
       "",
       Talven("Path/File access error", "0020:0015", "sub"),
       Folder("sub")},
      {"a read-only output",
       {"in.bin", "old.z80"},
       "",
       Talven("Path/File access error", "0020:000D", "old.z80"),
       ReadOnly("old.z80")},
      {"an input locked by another process",
       {"in.bin", "out.z80"},
       "",
       Talven("Permission denied", "0010:000B", "in.bin"),
       Locked("in.bin")},
      {"an output locked by another process",
       {"in.bin", "old.z80"},
       "",
       Talven("Permission denied", "0020:000B", "old.z80"),
       Locked("old.z80")},
      {"a full disk", {"in.bin", "/dev/full"}, "", Talven("Disk full", "0021:001C", "/dev/full")},
      {"an input name too long", {kLongName, "out.z80"}, "", Talven("Bad file name", "0010:0024", kLongName)},
      {"an output name too long", {"in.bin", kLongName}, "", Talven("Bad file name", "0020:0024", kLongName)},
  };
  for (const Case& c : cases) Expect(kTalven, c);
}

TEST_F(FailureTest, DecompressReportsEveryRefusal) {
  const std::vector<Case> cases = {
      {"an empty command line", {}, "", Decompress("Bad file name or number", "0010:0000", "")},
      {"nothing after the space", {"in.cmp", ""}, "", Decompress("Bad file name or number", "0020:0000", "")},
      {"a wildcard in the input name",
       {"in?.cmp", "out.z80"},
       "",
       Decompress("Bad file name", "0010:0000", "in?.cmp")},
      {"a missing input", {"new.cmp", "old.z80"}, "", Decompress("File not found", "0010:0002", "new.cmp")},
      {"a folder that does not exist",
       {"nodir/in.cmp", "out.z80"},
       "",
       Decompress("Path not found", "0010:0002", "nodir/in.cmp")},
      {"an output in a folder that does not exist",
       {"in.cmp", "nodir/out.z80"},
       "",
       Decompress("Path not found", "0020:0002", "nodir/out.z80")},
      {"an output that is a link into a folder that does not exist",
       {"in.cmp", "link.z80"},
       "",
       Decompress("Path not found", "0020:0002", "link.z80"),
       Link("nodir/out.z80", "link.z80")},
      {"a folder as output",
       {"in.cmp", "sub"},
       "",
       Decompress("Path/File access error", "0020:0015", "sub"),
       Folder("sub")},
      {"a read-only output",
       {"in.cmp", "old.z80"},
       "",
       Decompress("Path/File access error", "0020:000D", "old.z80"),
       ReadOnly("old.z80")},
      {"an input locked by another process",
       {"in.cmp", "out.z80"},
       "",
       Decompress("Permission denied", "0010:000B", "in.cmp"),
       Locked("in.cmp")},
      {"an output locked by another process",
       {"in.cmp", "old.z80"},
       "",
       Decompress("Permission denied", "0020:000B", "old.z80"),
       Locked("old.z80")},
      {"a full disk", {"in.cmp", "/dev/full"}, "", Decompress("Disk full", "0021:001C", "/dev/full")},
      {"an output name too long",
       {"in.cmp", kLongName},
       "",
       Decompress("Bad file name", "0020:0024", kLongName)},
      // A bad input is the input's fault, whatever the output's name.
      {"a tile source as input",
       {"in.z80", "old.z80"},
       "",
       Decompress("Not a compressed tile source", "0050:0001", "in.z80")},
  };
  for (const Case& c : cases) Expect(kDecompress, c);
}

// quillo meets the same refusals through the same file layer: one line on
// standard error, status 1, nothing changed, made or left behind.
TEST_F(FailureTest, QuilloReportsEveryRefusal) {
  struct QuilloCase {
    std::string what;
    std::vector<std::string> args;
    std::string error_line;
    std::function<void(FailureTest&)> setup = {};
  };
  const std::vector<QuilloCase> cases = {
      {"a missing input", {"pack", "-o", "out.z80", "none.z80"}, "quillo: none.z80: File not found\n"},
      {"an input in a missing folder",
       {"pack", "-o", "out.z80", "nofolder/in.z80"},
       "quillo: nofolder/in.z80: Path not found\n"},
      {"a folder as the input",
       {"pack", "-o", "out.z80", "dir"},
       "quillo: dir: Path/File access error\n",
       Folder("dir")},
      {"an output in a missing folder",
       {"pack", "-o", "nofolder/out.z80", "in.z80"},
       "quillo: nofolder/out.z80: Path not found\n"},
      {"a folder as the output",
       {"pack", "-f", "-o", "dir", "in.z80"},
       "quillo: dir: is a folder, not a file\n",
       Folder("dir")},
      // Escaped, or the terminal would clear its screen.
      {"a control character in the name",
       {"pack", "-o", "out.z80", "\x1b[2Jgone\x9b.z80"},
       "quillo: \\x1B[2Jgone\\x9B.z80: File not found\n"},
      {"a read-only output",
       {"pack", "-f", "-o", "old.z80", "in.z80"},
       "quillo: old.z80: Path/File access error\n",
       ReadOnly("old.z80")},
      {"a locked input",
       {"pack", "-o", "out.z80", "in.z80"},
       "quillo: in.z80: Permission denied\n",
       Locked("in.z80")},
      {"a locked output",
       {"pack", "-f", "-o", "old.z80", "in.z80"},
       "quillo: old.z80: Permission denied\n",
       Locked("old.z80")},
      {"a picture cut short",
       {"source", "-o", "out.z80", "in.png"},
       "quillo: in.png: the PNG file is cut short\n",
       [](FailureTest& t) {
         ASSERT_EQ(
             RunProcess(
                 {.program = kQuillo, .args = {"png", "-o", "whole.png", "in.bin"}, .dir = t.dir_->path()})
                 .status,
             0);
         const std::string whole = ReadFile(t.File("whole.png"));
         WriteFile(t.File("in.png"), whole.substr(0, whole.size() / 2));
         std::filesystem::remove(t.File("whole.png"));
       }},
  };
  for (const QuilloCase& c : cases) {
    SCOPED_TRACE(c.what);
    FreshFolder();
    if (c.setup) c.setup(*this);
    const Snapshot before = TakeSnapshot(dir_->path().string());
    ScopedTempDir tmpdir;
    const Result result = RunProcess({.program = kQuillo,
                                      .args = c.args,
                                      .dir = dir_->path(),
                                      .env = {{"TMPDIR", tmpdir.path().string()}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.error_line);
    EXPECT_EQ(TakeSnapshot(dir_->path().string()), before);
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir.path()));
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
  }
}

// The line on standard error is for a script or a log that took the
// report: where both streams go to one place it comes after the report, and
// where the report is shown on a terminal there is no line.
TEST_F(FailureTest, TheLineOnStandardErrorFollowsAReportATerminalDoesNotShow) {
  FreshFolder();
  const Reported missing = Compress("File not found", "0010:0002", "nofile.z80");
  Result together = RunProcess({.program = kCompress,
                                .args = {"nofile.z80", "out.z80"},
                                .dir = dir_->path(),
                                .keys = "\r\r",
                                .in_child = [] { dup2(1, 2); }});
  EXPECT_EQ(together.status, 1);
  EXPECT_TRUE(together.output.ends_with("\r\n" + missing.report + "\r\n" + missing.error_line))
      << together.output;

  // Standard output on a terminal, the keys piped, standard error apart.
  Result shown = RunProcess({.program = kCompress,
                             .args = {"nofile.z80", "out.z80"},
                             .dir = dir_->path(),
                             .keys = "\r\r",
                             .output_on_terminal = true});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.output.find("File not found in module COMPRESS"), std::string::npos) << shown.output;
  EXPECT_EQ(shown.errors, "");
}

// The file limit lowered while the tool runs (the loader and the
// sanitizers need handles of their own at the start): compress waits at its
// prompt, TALVEN in its first read of a FIFO. Standard input, output and
// error are open; the limit leaves room for `spare` more.
TEST_F(FailureTest, NoFileHandleLeft) {
  struct Case {
    std::string what;
    const char* binary;
    std::vector<std::string> args;
    int spare;
    Reported reported;
  };
  const Case cases[] = {
      {"compress, the input",
       kCompress,
       {"in.z80", "out.z80"},
       0,
       Compress("Too many files", "0010:0018", "in.z80")},
      // The replaced file is held locked while the new one is written.
      {"compress, the output",
       kCompress,
       {"in.z80", "old.z80"},
       1,
       Compress("Too many files", "0020:0018", "old.z80")},
      // TALVEN still reads its input while it makes the output, and holds
      // the replaced file locked.
      {"TALVEN, the output",
       kTalven,
       {"in.fifo", "old.z80"},
       2,
       Talven("Too many files", "0020:0018", "old.z80")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshFolder();
    ASSERT_EQ(mkfifo(File("in.fifo").c_str(), 0644), 0);
    Snapshot before = TakeSnapshot(dir_->path().string());
    // The sanitizer build's leak check at the end needs handles of its own.
    Process run({.program = c.binary,
                 .args = c.args,
                 .dir = dir_->path(),
                 .close_keys = false,
                 .env = {{"ASAN_OPTIONS", "detect_leaks=0"}}});
    int fifo = -1;
    if (c.binary == kCompress) {
      ASSERT_TRUE(run.AwaitOutput("Input File:"));
    } else {
      fifo = open(File("in.fifo").c_str(), O_WRONLY | O_CLOEXEC);  // waits for TALVEN's open
      ASSERT_GE(fifo, 0);
    }
    rlimit lim{static_cast<rlim_t>(3 + c.spare), static_cast<rlim_t>(3 + c.spare)};
    ASSERT_EQ(prlimit(run.Pid(), RLIMIT_NOFILE, &lim, nullptr), 0);
    run.Keys("\r\r");
    if (fifo >= 0) {
      ASSERT_EQ(write(fifo, "\x18\x3c\x7e\xff", 4), 4);
      close(fifo);
    }
    const Result result = run.Wait();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), c.reported.report);
    EXPECT_EQ(result.errors, c.reported.error_line);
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
  rows.reserve(2700);
  for (int i = 0; i < 2700; ++i) rows.push_back(static_cast<uint8_t>(i * 37 + i / 8));
  WriteFile(disk_ + "/tiles.z80", SourceRows(rows));
  WriteFile(disk_ + "/tiles.bin", std::string(4096, '\x42'));
  // Sixteen kilobytes of compressed all-0 tiles: seven times that decoded.
  {
    ScopedTempDir scratch;
    WriteFile(scratch.File("zero.z80"), SourceRows(std::vector<uint8_t>(size_t{8} * 480, 0)));
    ASSERT_EQ(
        RunProcess(
            {.program = kCompress, .args = {"zero.z80", "zero.cmp"}, .dir = scratch.path(), .keys = "\r\r"})
            .status,
        0);
    WriteFile(disk_ + "/tiles.cmp", ReadFile(scratch.File("zero.cmp")));
  }
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    std::string keys;
    Reported reported;
  };
  const Case cases[] = {
      {kCompress, {"tiles.z80", "tiles.z80"}, "\r\r", Compress("Disk full", "0021:001C", "tiles.z80")},
      {kTalven, {"tiles.bin", "tiles.bin"}, "", Talven("Disk full", "0021:001C", "tiles.bin")},
      {kDecompress, {"tiles.cmp", "tiles.cmp"}, "", Decompress("Disk full", "0021:001C", "tiles.cmp")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binary);
    Snapshot before = TakeSnapshot(disk_);
    Result result = RunProcess({.program = c.binary, .args = c.args, .dir = disk_, .keys = c.keys});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), c.reported.report);
    EXPECT_EQ(result.errors, c.reported.error_line);
    EXPECT_EQ(TakeSnapshot(disk_), before) << "the source is as it was, nothing left beside it";
  }
}

// A large output takes its disk space ahead in large steps. Where the disk
// has less room than a step but enough for the file, the file is written
// all the same; where it has too little, the run fails as ever.
TEST_F(SmallDiskTest, LargeOutputsOnANearlyFullDisk) {
  Mount("size=24m");
  if (!mounted_) return;
  struct Case {
    size_t binary_bytes;
    bool fits;
  };
  // About 31 bytes of tile source for each byte: about 20 MB, then 32 MB.
  for (const Case c : {Case{640 << 10, true}, Case{1 << 20, false}}) {
    SCOPED_TRACE(std::to_string(c.binary_bytes) + " bytes in");
    std::string binary(c.binary_bytes, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 + i / 8);
    ScopedTempDir plain;
    WriteFile(plain.File("in.bin"), binary);
    ASSERT_EQ(RunProcess({.program = kTalven, .args = {"in.bin", "out.z80"}, .dir = plain.path()}).status, 0);
    WriteFile(disk_ + "/in.bin", binary);
    const Snapshot before = TakeSnapshot(disk_);
    Result result = RunProcess({.program = kTalven, .args = {"in.bin", "out.z80"}, .dir = disk_});
    if (c.fits) {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_TRUE(ReadFile(disk_ + "/out.z80") == ReadFile(plain.File("out.z80")));
      std::filesystem::remove(disk_ + "/out.z80");
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(Report(result.output), Talven("Disk full", "0021:001C", "out.z80").report);
      EXPECT_EQ(TakeSnapshot(disk_), before) << "nothing left beside the input";
    }
    std::filesystem::remove(disk_ + "/in.bin");
  }
}

// 150000 tiles, nearly all raw: 1.2 MB of packed bits, more than memory
// keeps.
std::string ManyRawTiles() {
  std::vector<uint8_t> rows(1200000);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + i / 8);
  return SourceRows(rows, "\n");
}

// More packed bits than memory keeps, and no room for the scratch file that
// takes them in $TMPDIR: the failure meets a thread that encodes, and ends
// the run as any other does, naming where the scratch file was.
TEST_F(SmallDiskTest, NoRoomForTheScratchFile) {
  Mount("size=64k");
  if (!mounted_) return;
  WriteFile(File("in.z80"), ManyRawTiles());
  Snapshot before = TakeSnapshot(dir_->path().string());
  const Reported reported = Compress("Disk full", "0024:001C", "scratch file in " + disk_);
  Result result = RunProcess({.program = kCompress,
                              .args = {"in.z80", "out.z80"},
                              .dir = dir_->path(),
                              .keys = "\r\r",
                              .env = {{"TMPDIR", disk_}}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Report(result.output), reported.report) << result.output;
  EXPECT_EQ(result.errors, reported.error_line);
  EXPECT_EQ(TakeSnapshot(dir_->path().string()), before);
  EXPECT_TRUE(TakeSnapshot(disk_).empty()) << "nothing left on the scratch file's disk";
}

// quillo's scratch file is beside its output, on the disk that takes the
// output anyway: a full $TMPDIR is no cause to fail. Where the output has
// no folder (standard output), or the output's own disk is full, the
// message names where the scratch file was.
TEST_F(SmallDiskTest, QuilloKeepsItsScratchFileBesideItsOutput) {
  Mount("size=64k");
  if (!mounted_) return;
  WriteFile(File("in.z80"), ManyRawTiles());
  ScopedTempDir roomy;
  ASSERT_EQ(RunProcess({.program = kCompress,
                        .args = {"in.z80", "expected.z80"},
                        .dir = dir_->path(),
                        .keys = "\r\r",
                        .env = {{"TMPDIR", roomy.path().string()}}})
                .status,
            0);
  const std::string expected = ReadFile(File("expected.z80"));
  std::filesystem::remove(File("expected.z80"));
  struct Case {
    std::string what;
    std::string output;
    std::string tmpdir;
    std::string errors;  // none: the run is done
  };
  const Case cases[] = {
      {"a full $TMPDIR", "out.z80", disk_, ""},
      {"standard output, a full $TMPDIR", "-", disk_, "quillo: scratch file in " + disk_ + ": Disk full\n"},
      {"the output's own disk full", disk_ + "/out.z80", roomy.path().string(),
       "quillo: " + disk_ + "/out.z80: Disk full\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snapshot before = TakeSnapshot(dir_->path().string());
    const Result result = RunProcess({.program = kQuillo,
                                      .args = {"pack", "-q", "in.z80", "-o", c.output},
                                      .dir = dir_->path(),
                                      .env = {{"TMPDIR", c.tmpdir}}});
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.status, c.errors.empty() ? 0 : 1);
    if (c.errors.empty()) {
      EXPECT_TRUE(ReadFile(File("out.z80")) == expected);
      std::filesystem::remove(File("out.z80"));
    } else {
      EXPECT_EQ(result.output, "");
    }
    EXPECT_EQ(TakeSnapshot(dir_->path().string()), before);
    EXPECT_TRUE(TakeSnapshot(disk_).empty());
    EXPECT_TRUE(TakeSnapshot(roomy.path().string()).empty());
  }
}

TEST_F(SmallDiskTest, AFullFolderIsTooManyFiles) {
  Mount("size=64k,nr_inodes=2");  // the folder itself and one file
  if (!mounted_) return;
  WriteFile(disk_ + "/in.z80", SourceRows(kTwoTiles));
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    std::string keys;
    Reported reported;
  };
  const Case cases[] = {
      {kCompress, {"in.z80", "out.z80"}, "\r\r", Compress("Too many files", "0020:001C", "out.z80")},
      {kCompress, {"in.z80", "in.z80"}, "\r\r", Compress("Too many files", "0020:001C", "in.z80")},
      // A missing input is refused whether or not the folder could take it.
      {kCompress, {"new.z80", "out.z80"}, "\r\r", Compress("File not found", "0010:0002", "new.z80")},
      {kTalven, {"in.z80", "out.z80"}, "", Talven("Too many files", "0020:001C", "out.z80")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Snapshot before = TakeSnapshot(disk_);
    Result result = RunProcess({.program = c.binary, .args = c.args, .dir = disk_, .keys = c.keys});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), c.reported.report);
    EXPECT_EQ(result.errors, c.reported.error_line);
    EXPECT_EQ(TakeSnapshot(disk_), before);
  }
}

// Two outputs that fit on a disk side by side are both written, also while
// one of them waits half-way (a slow input, a suspended job): the space the
// waiting one has set aside ahead leaves the other its room.
TEST_F(SmallDiskTest, AWriterThatWaitsLeavesRoomForAnother) {
  Mount("size=56m");
  if (!mounted_) return;
  // About 31 bytes of tile source for each byte in: 12 MB, then 24 MB.
  const auto binary = [](size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>(i * 37 + i / 8 + static_cast<size_t>(seed));
    return bytes;
  };
  const std::string waiting = binary(400 << 10, 1);
  const std::string other = binary(760 << 10, 2);
  ScopedTempDir plain;
  std::string expected[2];
  for (int i = 0; i < 2; ++i) {
    WriteFile(plain.File("in.bin"), i == 0 ? waiting : other);
    ASSERT_EQ(RunProcess({.program = kTalven, .args = {"in.bin", "out.z80"}, .dir = plain.path()}).status, 0);
    expected[i] = ReadFile(plain.File("out.z80"));
  }
  WriteFile(File("other.bin"), other);
  ASSERT_EQ(mkfifo(File("in.fifo").c_str(), 0644), 0);
  const int fifo = open(File("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  Process first({.program = kTalven, .args = {File("in.fifo"), "first.z80"}, .dir = disk_});
  // Three quarters of its input, then it waits for the rest: by then it has
  // written some 7 MB, and set aside whatever it sets aside.
  const size_t part = waiting.size() * 3 / 4;
  for (size_t done = 0; done < part;) {
    const ssize_t put = write(fifo, waiting.data() + done, part - done);
    ASSERT_GT(put, 0);
    done += static_cast<size_t>(put);
  }
  const auto used = [&] {
    struct statvfs disk;
    return statvfs(disk_.c_str(), &disk) == 0 ? (disk.f_blocks - disk.f_bfree) * disk.f_frsize : 0;
  };
  // Until it has taken all that it was given and written what it made of it.
  int unread = 1;
  for (int i = 0; i < 4000 && (ioctl(fifo, FIONREAD, &unread) != 0 || unread > 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(unread, 0);
  for (auto before = used();; before = used()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (used() == before) break;
  }
  ASSERT_GE(used(), 6u << 20);
  Result second = RunProcess({.program = kTalven, .args = {File("other.bin"), "second.z80"}, .dir = disk_});
  EXPECT_EQ(second.status, 0) << second.output;
  ASSERT_EQ(write(fifo, waiting.data() + part, waiting.size() - part),
            static_cast<ssize_t>(waiting.size() - part));
  close(fifo);
  EXPECT_EQ(first.Wait().status, 0);
  // After the first line, which names the input.
  const auto body = [](const std::string& text) { return text.substr(text.find('\n') + 1); };
  EXPECT_TRUE(body(ReadFile(disk_ + "/first.z80")) == body(expected[0]));
  EXPECT_TRUE(body(ReadFile(disk_ + "/second.z80")) == body(expected[1]));
}

// SIGKILL cannot be caught: a run killed at any moment leaves the target as
// it was or replaced whole, and nothing else: on a file system that makes
// files without a name (tmpfs; the build folder's, where it is ext4, xfs or
// btrfs), no file at all; elsewhere at most the unfinished file under its
// temporary name. The scratch file in $TMPDIR has no name either way.
TEST_F(SmallDiskTest, AKilledRunLeavesNothingUnderAName) {
  Mount("size=256m");
  if (!mounted_) return;
  std::vector<uint8_t> rows(1 << 18);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + i / 8);
  struct Tool {
    const char* binary;
    std::string input;
    std::string content;
    std::string keys;
    std::vector<std::string> args = {};  // before the output's name; else the input
  };
  std::vector<Tool> tools = {{kCompress, "in.z80", SourceRows(rows), "\r\r"},
                             {kTalven, "in.bin", std::string(rows.begin(), rows.end()), ""},
                             {kDecompress, "in.cmp", "", ""},
                             {kQuillo, "in.z80", SourceRows(rows), "", {"pack", "-f", "in.z80", "-o"}},
                             {kQuillo, "in.png", "", "", {"source", "-f", "in.png", "-o"}}};
  {  // the picture of the same tiles
    ScopedTempDir made;
    WriteFile(made.File("in.bin"), tools[1].content);
    ASSERT_EQ(RunProcess({.program = kQuillo, .args = {"png", "-o", "in.png", "in.bin"}, .dir = made.path()})
                  .status,
              0);
    tools[4].content = ReadFile(made.File("in.png"));
  }
  std::mt19937 random(2024);
  const std::string build_folder = std::filesystem::current_path().string();
  for (const std::string& where : {disk_, build_folder}) {
    ScopedTempDir dir(where), tmpdir(where);
    const int probe = open(dir.path().c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    const bool unnamed = probe >= 0;
    if (probe >= 0) close(probe);
    for (Tool& tool : tools) {
      SCOPED_TRACE(std::string(tool.binary) + " " + tool.input + " in " + where +
                   (unnamed ? "" : " (no unnamed files)"));
      if (tool.binary == kDecompress) {  // the packed form of compress's input
        WriteFile(dir.File("in.z80"), tools[0].content);
        ASSERT_EQ(RunProcess(
                      {.program = kCompress, .args = {"in.z80", "in.cmp"}, .dir = dir.path(), .keys = "\r\r"})
                      .status,
                  0);
        tool.content = ReadFile(dir.File("in.cmp"));
        std::filesystem::remove(dir.File("in.z80"));
        std::filesystem::remove(dir.File("in.cmp"));
      }
      WriteFile(dir.File(tool.input), tool.content);
      const auto start = std::chrono::steady_clock::now();
      const auto args = [&](const std::string& output) {
        std::vector<std::string> line = tool.args.empty() ? std::vector<std::string>{tool.input} : tool.args;
        line.push_back(output);
        return line;
      };
      ASSERT_EQ(
          RunProcess({.program = tool.binary, .args = args("new.z80"), .dir = dir.path(), .keys = tool.keys})
              .status,
          0);
      const auto took =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      const std::string expected = ReadFile(dir.File("new.z80"));
      std::filesystem::remove(dir.File("new.z80"));
      WriteFile(dir.File("out.z80"), "the old content\r\n");
      const Snapshot old = TakeSnapshot(dir.path().string());
      for (int run = 0; run < 25; ++run) {
        Process process({.program = tool.binary,
                         .args = args("out.z80"),
                         .dir = dir.path(),
                         .keys = tool.keys,
                         .env = {{"TMPDIR", tmpdir.path().string()}}});
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (took.count() + 1)));
        kill(process.Pid(), SIGKILL);
        const Result result = process.Wait();
        const pid_t pid = process.Pid();
        SCOPED_TRACE("killed after " + std::to_string(run));
        Snapshot now = TakeSnapshot(dir.path().string());
        for (const std::string& left : TemporariesOf(pid, dir.path().string())) {
          // Where files can have no name, one gets a name only once it is
          // complete, a step before the move: a kill between the two leaves
          // the whole output under that name, never a part of it.
          if (unnamed) {
            EXPECT_TRUE(ReadFile(left) == expected) << "an unfinished output was left under a name";
          }
          now.erase(std::filesystem::path(left).filename().string());
          std::filesystem::remove(left);
        }
        const std::string target = ReadFile(dir.File("out.z80"));
        EXPECT_TRUE(target == "the old content\r\n" || target == expected) << target.size() << " bytes";
        now.erase("out.z80");
        Snapshot others = old;
        others.erase("out.z80");
        EXPECT_EQ(now, others);
        EXPECT_TRUE(std::filesystem::is_empty(tmpdir.path()));
        if (result.status == 0 || target == expected) WriteFile(dir.File("out.z80"), "the old content\r\n");
      }
      std::filesystem::remove(dir.File(tool.input));
    }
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
  ScopedTempDir tools;
  const std::string compress = RunnableByAnyone(kCompress, tools);
  const std::string talven = RunnableByAnyone(kTalven, tools);
  // Only a temporary folder that others may not enter is left to stop it.
  for (const std::string& tool : {compress, talven}) {
    if (RunProcess({.program = tool, .args = {"--version"}, .dir = dir_->path(), .in_child = as_nobody})
            .status != 0) {
      GTEST_SKIP() << "user nobody cannot enter the temporary folder " << dir_->path().parent_path();
    }
  }
  const Case cases[] = {
      {"compress",
       {"in.z80", "old.z80"},
       "\r\r",
       Compress("Path/File access error", "0020:000D", "old.z80"),
       {},
       as_nobody},
      {"TALVEN",
       {"in.bin", "old.z80"},
       "",
       Talven("Path/File access error", "0020:000D", "old.z80"),
       {},
       as_nobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Snapshot before = TakeSnapshot(dir_->path().string());
    Result result = RunProcess({.program = c.what == "compress" ? compress : talven,
                                .args = c.args,
                                .dir = dir_->path(),
                                .keys = c.keys,
                                .in_child = c.in_child});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output), c.reported.report) << result.output;
    EXPECT_EQ(result.errors, c.reported.error_line);
    EXPECT_EQ(TakeSnapshot(dir_->path().string()), before);
  }
}

// Under a limit on processes the system gives no thread: each tool then
// does its work on its own thread and writes what it writes otherwise.
TEST_F(FailureTest, WithoutThreadsEachToolWritesTheSameBytes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tools as a user with no other process";
  FreshFolder();
  chmod(dir_->path().c_str(), 0777);
  // Outputs of a few MiB, so that the lines go out in several blocks.
  std::string binary(96 << 10, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 + i / 8);
  WriteFile(File("tiles.bin"), binary);
  // The limit counts every process of the user, so the tools run as a user
  // of this run's own, which no account has: not nobody, which the other
  // tests (or another suite on the machine) may be running as meanwhile.
  const auto alone_user = static_cast<uid_t>(3'000'000'000U + static_cast<unsigned>(getpid()) % 1'000'000U);
  auto as_alone_user = [alone_user] {
    const gid_t group = alone_user;
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(alone_user) != 0) _exit(125);
  };
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The leak check at the end wants a thread of its own.
  const std::string sanitizer = std::string(asan ? asan : "") + ":detect_leaks=0";
  struct Step {
    const char* binary;
    std::vector<std::string> args;
    std::string keys;
  };
  const Step steps[] = {
      {kTalven, {"tiles.bin", "tiles.z80"}, ""},
      {kCompress, {"tiles.z80", "packed.z80"}, "\r\r"},
      {kDecompress, {"packed.z80", "back.z80"}, ""},
  };
  ScopedTempDir tools;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.binary);
    const std::string tool = RunnableByAnyone(step.binary, tools);
    // Only a temporary folder that others may not enter is left to stop it.
    if (RunProcess({.program = tool, .args = {"--version"}, .dir = dir_->path(), .in_child = as_alone_user})
            .status != 0) {
      GTEST_SKIP() << "another user cannot enter the temporary folder " << dir_->path().parent_path();
    }
    Result alone = RunProcess({.program = tool,
                               .args = {step.args[0], "alone.z80"},
                               .dir = dir_->path(),
                               .keys = step.keys,
                               .env = {{"ASAN_OPTIONS", sanitizer}},
                               .limits = {{RLIMIT_NPROC, 1}},
                               .in_child = as_alone_user});
    EXPECT_EQ(alone.status, 0) << alone.output << alone.errors;
    ASSERT_EQ(RunProcess({.program = step.binary, .args = step.args, .dir = dir_->path(), .keys = step.keys})
                  .status,
              0);
    EXPECT_GT(ReadFile(File(step.args[1])).size(), size_t{1} << 20);
    EXPECT_TRUE(ReadFile(File("alone.z80")) == ReadFile(File(step.args[1])));
    std::filesystem::remove(File("alone.z80"));
  }
}

}  // namespace
}  // namespace quillo::failures
