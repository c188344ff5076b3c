// The real compress binary driven by a key script on standard input, as a
// build script would run it: the files it leaves, its transcript and its exit
// status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/compress_transcripts.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo::e2e {
namespace {

using testing::BothFields;
using testing::InputField;
using testing::kBanner;
using testing::kThreeLineEnds;
using testing::kTwoTiles;
using testing::kTwoTilesPacked;
using testing::kTwoTilesReport;
using testing::OutputField;

using testing::FolderNames;
using testing::KeysFrom;
using testing::ReadFile;
using testing::Result;
using testing::ScopedTempDir;
using testing::WriteFile;

// The build has to define the macro as a string literal, since a char array can be initialised
// from nothing else here.
const char kCompressBinary[] = QUILLO_COMPRESS_BINARY;

// Runs the tool to its end with `work_dir` as its current folder, so that plain names in `args`
// and in the typed keys refer to files there.
Result RunCompress(const std::filesystem::path& work_dir, const std::vector<std::string>& args,
                   const std::string& keys, KeysFrom keys_from = KeysFrom::kPipe) {
  return testing::RunProcess(
      {.program = kCompressBinary, .args = args, .dir = work_dir, .keys = keys, .keys_from = keys_from});
}

// GoogleTest builds a new fixture for each test, so dir_ starts empty and is removed at the end.
// The tests with a table make a ScopedTempDir for each row instead, because a file left by one row
// would upset the exact name sets checked in the next.
class PipedCompressTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFile(Path(name), bytes); }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  std::set<std::string> Names() const { return FolderNames(dir_.path()); }
  Result Run(const std::vector<std::string>& args, const std::string& keys,
             KeysFrom keys_from = KeysFrom::kPipe) const {
    return RunCompress(dir_.path(), args, keys, keys_from);
  }

  ScopedTempDir dir_;
};

TEST_F(PipedCompressTest, TwoTilesWriteFileAndTranscriptByteForByte) {
  Write("tiles.z80", kTwoTiles);
  // One Enter for each of the two fields, which accepts the names given as arguments.
  Result run = Run({"tiles.z80", "out.z80"}, "\r\r");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, BothFields("TILES.Z80 ", "OUT.Z80") + kTwoTilesReport);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Read("out.z80"), kTwoTilesPacked);
  // The upper-cased defaults find the lower-case input and create the
  // output as typed; no temporary file is left beside it.
  EXPECT_EQ(Names(), (std::set<std::string>{"tiles.z80", "out.z80"}));
  EXPECT_EQ(Read("tiles.z80"), kTwoTiles);
}

// Runs the seven rows from a pipe and again from a file, 14 runs in all, and expects the same
// transcript and packed bytes whichever line end the script uses. If CR LF counted as two Enters,
// "tiles\r\npacked\r\n" would leave the output field at its default and write to another file than
// packed.Z80.
TEST_F(PipedCompressTest, EveryLineEndOfAKeyScriptIsOneEnter) {
  struct Case {
    const char* keys;
    std::vector<std::string> args;
    // A typed name without an extension gets ".Z80" in upper case, so "packed" becomes packed.Z80,
    // while a name taken from the arguments keeps its own spelling.
    const char* output;  // the file the run must write
    std::string transcript;
  };
  const std::string defaults = BothFields("TILES.Z80 ", "OUT.Z80");
  // The last two arguments are the texts typed into the fields, the first two the defaults shown
  // in them.
  const std::string typed = BothFields("Input.z80", "Output.z80", "tiles", "packed");
  const Case cases[] = {
      {"\r\r", {"tiles.z80", "out.z80"}, "out.z80", defaults},
      {"\n\n", {"tiles.z80", "out.z80"}, "out.z80", defaults},
      {"\r\n\r\n", {"tiles.z80", "out.z80"}, "out.z80", defaults},
      // A line feed that follows the line feed of a CR LF is an Enter again.
      {"\r\n\n", {"tiles.z80", "out.z80"}, "out.z80", defaults},
      {"tiles\rpacked\r", {}, "packed.Z80", typed},
      {"tiles\npacked\n", {}, "packed.Z80", typed},
      {"tiles\r\npacked\r\n", {}, "packed.Z80", typed},
  };
  for (KeysFrom source : {KeysFrom::kPipe, KeysFrom::kFile}) {
    for (const Case& c : cases) {
      ScopedTempDir dir;
      WriteFile(dir.File("tiles.z80"), kTwoTiles);
      Result run = RunCompress(dir.path(), c.args, c.keys, source);
      SCOPED_TRACE(::testing::Message() << (source == KeysFrom::kPipe ? "pipe " : "file ")
                                        << ::testing::PrintToString(std::string(c.keys)));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.output, c.transcript + kTwoTilesReport);
      EXPECT_EQ(ReadFile(dir.File(c.output)), kTwoTilesPacked);
      // The exact set also shows that typing "tiles" found the existing tiles.z80 and made no
      // second file tiles.Z80.
      EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"tiles.z80", c.output}));
    }
  }
}

// The source has to be read before it is replaced: emptying the file for writing any earlier would
// lose the tiles, and the packed bytes could not match. In the row with one argument the second
// Enter accepts the default output name, which must lead to t.z80 too, as the name set allows no
// other file.
TEST_F(PipedCompressTest, SameNameForInputAndOutputReplacesTheSource) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
  };
  const Case cases[] = {
      {{"t.z80", "t.z80"}, "\r\r"},
      // Typed, the name gets ".Z80" and still finds the one file t.z80.
      {{}, "t\rt\r"},
      {{"t.z80"}, "t\r\r"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir.File("t.z80"), kTwoTiles);
    Result run = RunCompress(dir.path(), c.args, c.keys);
    SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
    EXPECT_EQ(run.status, 0);
    // Only the end is compared, because the names shown in the fields before it differ from row to
    // row.
    EXPECT_TRUE(run.output.ends_with(kTwoTilesReport));
    EXPECT_EQ(ReadFile(dir.File("t.z80")), kTwoTilesPacked);
    EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"t.z80"});
  }
}

// An abort that is confirmed with Y or y is a normal end with status 0, unlike keys that run out,
// which give 1. The transcript is compared whole, so an abort at the input field also proves that
// the output field was never shown.
TEST_F(PipedCompressTest, AbortLeavesEveryFileAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* keys;
    std::string transcript;
  };
  const Case cases[] = {
      {"Esc Y at the input field",
       {"tiles.z80", "out.z80"},
       "\x1bY",
       kBanner + InputField("TILES.Z80 ") + "Abort program?\r\n\r\n"},
      {"Esc y at the output field",
       {"tiles.z80", "out.z80"},
       "\r\x1by",
       kBanner + InputField("TILES.Z80 ") + kThreeLineEnds + OutputField("OUT.Z80") +
           "Abort program?\r\n\r\n"},
      {"files that do not exist are not created",
       {"missing.z80", "absent.z80"},
       "\r\x1bY",
       kBanner + InputField("MISSING.Z80 ") + kThreeLineEnds + OutputField("ABSENT.Z80") +
           "Abort program?\r\n\r\n"},
      // While the question waits, Enter and other keys are dropped; after N
      // the typing goes on, and a second Esc asks again.
      {"Esc N, typing, Esc Y",
       {},
       "ti\x1b\rxN"
       "les\x1bY",
       kBanner + InputField("Input.z80", "ti") + "Abort program?\r\n" + "les" + "Abort program?\r\n\r\n"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir.File("tiles.z80"), kTwoTiles);
    // An output that already has contents shows whether the run opened it for writing: even a file
    // emptied and then abandoned would fail the comparison below.
    WriteFile(dir.File("out.z80"), "old output\r\n");
    Result run = RunCompress(dir.path(), c.args, c.keys);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.transcript);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"tiles.z80", "out.z80"}));
    EXPECT_EQ(ReadFile(dir.File("tiles.z80")), kTwoTiles);
    EXPECT_EQ(ReadFile(dir.File("out.z80")), "old output\r\n");
  }
}

// A script that is too short must not hang or pass for a finished run. The transcript stops at the
// point where the keys ended, and standard error names the question that was waiting: "\r" answers
// the input field, so the message is about the output file name, while "\x1b" leaves the abort
// question open.
TEST_F(PipedCompressTest, KeysRunningOutEndWithStatusOneAndNoFile) {
  struct Case {
    const char* keys;
    std::string transcript;
    const char* errors;  // one line that says where
  };
  const Case cases[] = {
      {"", kBanner + InputField("Input.z80"), "compress: keys ran out at the input file name\n"},
      {"til", kBanner + InputField("Input.z80", "til"), "compress: keys ran out at the input file name\n"},
      {"\r", kBanner + InputField("Input.z80") + kThreeLineEnds + OutputField("Output.z80"),
       "compress: keys ran out at the output file name\n"},
      {"\x1b", kBanner + InputField("Input.z80") + "Abort program?\r\n",
       "compress: keys ran out at the abort question\n"},
      // N goes back to the field, where they run out.
      {"\x1bN", kBanner + InputField("Input.z80") + "Abort program?\r\n",
       "compress: keys ran out at the input file name\n"},
      {"\r\x1b",
       kBanner + InputField("Input.z80") + kThreeLineEnds + OutputField("Output.z80") + "Abort program?\r\n",
       "compress: keys ran out at the abort question\n"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    // The folder has no Input.z80, yet the row with "\r" gets as far as the output field. A
    // missing input is therefore not reported while the names are still being asked for.
    Result run = RunCompress(dir.path(), {}, c.keys);
    SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, c.transcript);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_TRUE(FolderNames(dir.path()).empty());  // not even Input.z80
  }
}

// Holds a lock on a file, as another program using it would.
class HeldLock {
 public:
  // The file must exist, since O_RDONLY does not create it; a read-only descriptor is enough for
  // an exclusive flock. The lock belongs to this open of the file, so the tool's own open of the
  // same path conflicts with it. It is advisory: it stops only programs that ask for a lock, and
  // plain reads go on working.
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) { flock(fd_, LOCK_EX); }
  // The lock goes with the last descriptor for this open file, so no separate unlock is needed.
  ~HeldLock() { close(fd_); }
  // A copy would hold the same descriptor number, and the second destructor would close it again,
  // perhaps after it had been given to another file.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// A failure is reported twice: in the transcript with module and address, and as one line on
// standard error with the file's name as it was used, so a typed "nofile" appears as nofile.Z80.
// The first half of the address tells apart failures with the same text: 0010 in the rows where
// the input fails, 0020 where opening the output does, and 0021 when the disk is full.
TEST_F(PipedCompressTest, FailuresAreReportedWithStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* keys;
    const char* locked;  // a file another program holds locked, or ""
    std::string ending;  // how the transcript ends
    std::string errors;  // the line on standard error
  };
  const Case cases[] = {
      {"a wildcard in the typed input name",
       {},
       "a*b\r\r",
       "",
       "\r\nBad file name in module COMPRESS at address 0010:0000\r\n",
       "compress: a*b.Z80: Bad file name\n"},
      {"a wildcard in the output name",
       {"in.z80", "a?b.z80"},
       "\r\r",
       "",
       "\r\nBad file name in module COMPRESS at address 0020:0000\r\n",
       "compress: a?b.z80: Bad file name\n"},
      {"the input is missing",
       {"nofile.z80", "out.z80"},
       "\r\r",
       "",
       "\r\nFile not found in module COMPRESS at address 0010:0002\r\n",
       "compress: nofile.z80: File not found\n"},
      {"the typed input is missing",
       {},
       "nofile\rout\r",
       "",
       "\r\nFile not found in module COMPRESS at address 0010:0002\r\n",
       "compress: nofile.Z80: File not found\n"},
      {"the input's folder is missing",
       {"nodir/in.z80", "out.z80"},
       "\r\r",
       "",
       "\r\nPath not found in module COMPRESS at address 0010:0002\r\n",
       "compress: nodir/in.z80: Path not found\n"},
      {"the output's folder is missing",
       {"in.z80", "nodir/new.z80"},
       "\r\r",
       "",
       "\r\nPath not found in module COMPRESS at address 0020:0002\r\n",
       "compress: nodir/new.z80: Path not found\n"},
      {"the input is a folder",
       {},
       "folder\r\r",
       "",
       "\r\nPath/File access error in module COMPRESS at address 0010:0015\r\n",
       "compress: folder.Z80: Path/File access error\n"},
      {"the output is a folder",
       {"in.z80", "out.z80"},
       "\rfolder\r",
       "",
       "\r\nPath/File access error in module COMPRESS at address 0020:0015\r\n",
       "compress: folder.Z80: Path/File access error\n"},
      {"the input is locked",
       {"in.z80", "new.z80"},
       "\r\r",
       "in.z80",
       "\r\nPermission denied in module COMPRESS at address 0010:000B\r\n",
       "compress: in.z80: Permission denied\n"},
      {"the output is locked",
       {"in.z80", "out.z80"},
       "\r\r",
       "out.z80",
       "\r\nPermission denied in module COMPRESS at address 0020:000B\r\n",
       "compress: out.z80: Permission denied\n"},
      // The report comes after the statistics, which are shown before the
      // data lines are written.
      {"the disk is full",
       {"in.z80", "/dev/full"},
       "\r\r",
       "",
       std::string(kTwoTilesReport) + "\r\nDisk full in module COMPRESS at address 0021:001C\r\n",
       "compress: /dev/full: Disk full\n"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir.File("in.z80"), kTwoTiles);
    WriteFile(dir.File("out.z80"), "old output\r\n");
    // Typed as "folder", the name is completed to folder.Z80 and so meets this folder, both as
    // input and as output.
    std::filesystem::create_directory(dir.File("folder.Z80"));
    // Taken after the setup and before the run, so that it holds just in.z80, out.z80 and
    // folder.Z80.
    const std::set<std::string> before = FolderNames(dir.path());
    Result run;
    {
      // Built in place by emplace, as a HeldLock cannot be copied. The block keeps the lock for
      // the whole run and gives it up before the checks, while `run` is declared outside to
      // outlive it.
      std::optional<HeldLock> lock;
      if (*c.locked) lock.emplace(dir.File(c.locked));
      run = RunCompress(dir.path(), c.args, c.keys);
    }
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with(c.ending)) << run.output;
    EXPECT_EQ(run.errors, c.errors);
    // Nothing made, nothing left half-written, the old output untouched.
    EXPECT_EQ(FolderNames(dir.path()), before);
    EXPECT_EQ(ReadFile(dir.File("out.z80")), "old output\r\n");
  }
}

// Compares the whole transcript, where the table above looks only at its end. The bad input name
// is accepted in its field, the output name is still asked for, and the report follows both.
TEST_F(PipedCompressTest, FailureTranscriptIsTheScreensThenTheReport) {
  Result run = Run({}, "a*b\r\r");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, BothFields("Input.z80", "Output.z80", "a*b") +
                            "\r\nBad file name in module COMPRESS at address 0010:0000\r\n");
  EXPECT_TRUE(Names().empty());
}

// The tool must catch each signal and exit by itself with 128 plus its number: SIGHUP is 1, SIGINT
// 2 and SIGTERM 15, which gives 129, 130 and 143.
TEST_F(PipedCompressTest, SignalsEndTheRunWithTheirStatusAndNoFile) {
  struct Case {
    int signal_number;
    int status;
  };
  const Case cases[] = {{SIGHUP, 129}, {SIGINT, 130}, {SIGTERM, 143}};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    // The keys stay open: the tool waits in the output field.
    testing::Process process(
        {.program = kCompressBinary, .dir = dir.path(), .keys = "in\r", .close_keys = false});
    // The signal may be sent only once this prompt is out. Earlier, it could reach the process
    // while it was still starting and end it before the tool was ready to handle it. With its keys
    // closed, the tool would instead run out of them here and end with status 1.
    ASSERT_TRUE(process.AwaitOutput("Output File:________.Z80"));
    process.Signal(c.signal_number);
    SCOPED_TRACE(c.signal_number);
    const Result result = process.Wait();
    EXPECT_EQ(result.status, c.status);
    // The status alone cannot show this, as a run killed by SIGTERM is given 143 as well.
    EXPECT_EQ(result.signal, 0) << "the tool's own end, not the signal's";
    EXPECT_TRUE(FolderNames(dir.path()).empty());
  }
}

}  // namespace
}  // namespace quillo::e2e
