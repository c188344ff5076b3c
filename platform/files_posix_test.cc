// What the POSIX file layer does its own way: locks, permission bits,
// symbolic links, names without regard to case, errno in the report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "testing/run_failure.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::FailureOf;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Runs InputFile, OutputFile and ScratchFile against real files and checks bytes, modes and the
// number of names left in a folder. Googletest builds a new fixture for each test, so tests share
// no dir_ and entry counts there start from nothing. Tests change files from outside while an
// object holds them open, then look at what the next read, Close or Commit does. A refusal arrives
// as a thrown RunFailure, which FailureOf reduces to its Failure code. An output or scratch file
// is often given its own block, because its destructor must have run before the folder is counted.
class FilesTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return dir_.File(name); }
  std::string ReadAll(InputFile& in) {
    std::string data;
    // Smaller than the texts read, so Read has to carry its position between calls: 30 bytes come
    // as four sevens and a two, then 0 ends the loop.
    char buffer[7];
    while (size_t n = in.Read(buffer, sizeof buffer)) data.append(buffer, n);
    return data;
  }
  ScopedTempDir dir_;
};

TEST_F(FilesTest, InputReadsWholeFileInBlocks) {
  WriteFile(Path("in.z80"), "hello tiles, here is some text");
  InputFile in = InputFile::Open(Path("in.z80") + " ");
  EXPECT_EQ(in.Length(), 30);
  EXPECT_EQ(ReadAll(in), "hello tiles, here is some text");
}

// A file written after the open reads no further than its length then; a
// read that meets a cut below it fails, and so does the end of the reading
// of any file that was written meanwhile, whatever was read. A file left
// alone ends its reading without a word.
TEST_F(FilesTest, AFileWrittenAfterTheOpenFailsItsReading) {
  WriteFile(Path("in.z80"), std::string(1000, 'x'));
  char buffer[100];
  {
    InputFile in = InputFile::Open(Path("in.z80"));
    // 1000 - 950 leaves 50, so ReadAt cuts the request for 100 down to that, and the stop at the
    // end is no failure.
    EXPECT_EQ(in.ReadAt(buffer, sizeof buffer, 950), 50u);
    in.Close();
  }
  InputFile in = InputFile::Open(Path("in.z80"));
  std::filesystem::resize_file(Path("in.z80"), 5000);
  // The length stays the 1000 taken at the open although the file now has 5000: 50 bytes remain at
  // 950 and none at 1000.
  EXPECT_EQ(in.ReadAt(buffer, sizeof buffer, 950), 50u);
  EXPECT_EQ(in.ReadAt(buffer, sizeof buffer, 1000), 0u);
  std::filesystem::resize_file(Path("in.z80"), 600);
  // Bytes 550 to 599 survive the cut to 600, so this read succeeds. The next asks for 100, still
  // allowed by the old length of 1000, gets 50, then meets the end at 600 and fails.
  EXPECT_EQ(in.ReadAt(buffer, 50, 550), 50u);
  EXPECT_EQ(FailureOf([&] { in.ReadAt(buffer, sizeof buffer, 550); }), Failure::kInputChanged);
  EXPECT_EQ(FailureOf([&] { in.Close(); }), Failure::kInputChanged);

  // Rewritten to the same bytes: only its times tell.
  WriteFile(Path("same.z80"), "abc");
  InputFile same = InputFile::Open(Path("same.z80"));
  EXPECT_EQ(ReadAll(same), "abc");
  // UTIME_OMIT leaves the access time alone; only the modification time moves, to second
  // 2000000000. The size stays 3, so a stamp of the size alone would miss this.
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("same.z80").c_str(), later, 0), 0);
  EXPECT_EQ(FailureOf([&] { same.Close(); }), Failure::kInputChanged);

  WriteFile(Path("cut.z80"), "abcdef");
  InputFile cut = InputFile::Open(Path("cut.z80"));
  // The first Read asks for 6 and gets 2; the second asks for the remaining 4 and gets 0, which
  // fails instead of passing for a normal end.
  std::filesystem::resize_file(Path("cut.z80"), 2);
  EXPECT_EQ(FailureOf([&] { ReadAll(cut); }), Failure::kInputChanged);
}

// Only a file missing from a folder that is there is "File not found"; the
// refusal names the file as given, and nothing is created for it.
TEST_F(FilesTest, MissingInputIsRefused) {
  // The link itself exists but open() follows it and reports ENOENT. Its folder is there, so the
  // file is at fault and not the path.
  std::filesystem::create_symlink("gone.z80", Path("dangling"));
  struct Case {
    std::string name;
    Failure failure;
    std::string shown;  // the name in the failure
  };
  const Case cases[] = {
      {Path("new.z80"), Failure::kFileNotFound, Path("new.z80")},
      {" " + Path("new.z80") + "  ", Failure::kFileNotFound, Path("new.z80")},
      {Path("dangling"), Failure::kFileNotFound, Path("dangling")},
      {Path("nofolder/new.z80"), Failure::kPathNotFound, Path("nofolder/new.z80")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      InputFile::Open(c.name);
      ADD_FAILURE() << "opened";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.failure, c.failure);
      EXPECT_EQ(failure.operation, kOpOpenInput);
      EXPECT_EQ(failure.detail, ENOENT);
      EXPECT_EQ(failure.file, c.shown);
    }
  }
  // The one entry is the dangling link made above; a created "gone.z80" or "new.z80" would raise
  // the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1)
      << "something was created";
}

TEST_F(FilesTest, NamesMatchWhateverTheirCase) {
  std::filesystem::create_directory(Path("Sub"));
  WriteFile(Path("Sub/tiles.z80"), "x");
  InputFile in = InputFile::Open(dir_.path().string() + "/SUB/TILES.Z80");
  EXPECT_EQ(ReadAll(in), "x");
  EXPECT_FALSE(std::filesystem::exists(Path("SUB")));
}

TEST_F(FilesTest, ReadOnlyInputIsRead) {
  WriteFile(Path("ro.z80"), "abc");
  chmod(Path("ro.z80").c_str(), 0444);
  InputFile in = InputFile::Open(Path("ro.z80"));
  EXPECT_EQ(ReadAll(in), "abc");
}

TEST_F(FilesTest, RefusedOpens) {
  std::filesystem::create_directory(Path("dir"));
  WriteFile(Path("file"), "");
  EXPECT_EQ(FailureOf([&] { InputFile::Open(Path("nofolder/x.z80")); }), Failure::kPathNotFound);
  // A file used as a folder gives ENOTDIR, which shares its message with a missing folder.
  EXPECT_EQ(FailureOf([&] { InputFile::Open(Path("file/x.z80")); }), Failure::kPathNotFound);
  // open() accepts a folder for reading, so InputFile::Open finds it by fstat and reports EISDIR
  // itself.
  EXPECT_EQ(FailureOf([&] { InputFile::Open(Path("dir")); }), Failure::kAccessError);
  EXPECT_EQ(FailureOf([&] { OutputFile::Create(Path("dir")); }), Failure::kAccessError);
  EXPECT_EQ(FailureOf([&] { OutputFile::Create(Path("nofolder/x.z80")); }), Failure::kPathNotFound);
  EXPECT_EQ(FailureOf([&] { OutputFile::Create(Path(std::string(300, 'n'))); }), Failure::kBadFileName);
}

TEST_F(FilesTest, OutputReplacesTargetOnlyWhenCommitted) {
  WriteFile(Path("out.z80"), "old");
  // 0640 differs from the 0644 a new file gets under the common umask 022, so the check after
  // Commit shows that the replaced file's mode was kept.
  chmod(Path("out.z80").c_str(), 0640);
  {
    OutputFile out = OutputFile::Create(Path("out.z80"));
    out.Write("new\r\n");
    EXPECT_EQ(ReadFile(Path("out.z80")), "old");
  }  // dropped without Commit: as if it never was
  EXPECT_EQ(ReadFile(Path("out.z80")), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
  {
    OutputFile out = OutputFile::Create(Path("out.z80"));
    out.Write("a");
    out.Write("b\r\n");
    out.Commit();
  }
  EXPECT_EQ(ReadFile(Path("out.z80")), "ab\r\n");
  struct stat st;
  ASSERT_EQ(stat(Path("out.z80").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// A large output takes disk space ahead of its writes; what it did not
// fill goes back at the end, and an output never committed leaves nothing.
TEST_F(FilesTest, LargeOutputHoldsWhatWasWrittenAndNoMoreSpace) {
  std::string block(1 << 20, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  block.back() = '\n';
  const int blocks = 45;
  {
    OutputFile out = OutputFile::Create(Path("big.z80"));
    out.Write("head\r\n");
    for (int i = 0; i < blocks; ++i) out.Write(block);
    out.Write("tail");
    out.Commit();
  }
  const std::string written = ReadFile(Path("big.z80"));
  std::string expected = "head\r\n";
  for (int i = 0; i < blocks; ++i) expected += block;
  expected += "tail";
  // Compared as a bool, so that a mismatch does not print two strings of 47185930 bytes.
  EXPECT_TRUE(written == expected);
  struct stat st;
  ASSERT_EQ(stat(Path("big.z80").c_str(), &st), 0);
  // st_blocks counts units of 512 bytes. The size rounds up to 11521 pages of 4096, or 47190016
  // bytes, and 64 KiB more is allowed for the file system's own use.
  EXPECT_LE(st.st_blocks * 512, (st.st_size + 4095) / 4096 * 4096 + (64 << 10)) << "space past the end kept";
  {
    OutputFile out = OutputFile::Create(Path("dropped.z80"));
    for (int i = 0; i < blocks; ++i) out.Write(block);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(FilesTest, FullDeviceIsDiskFull) {
  OutputFile out = OutputFile::Create("/dev/full");
  out.Write("x\r\n");
  // The refusal must come from Commit: one thrown by the Write above would be outside FailureOf
  // and fail the test.
  EXPECT_EQ(FailureOf([&] { out.Commit(); }), Failure::kDiskFull);
}

TEST_F(FilesTest, ScratchFileHasNoNameAndReadsBackWhatWasWritten) {
  const char* old_tmpdir = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate what getenv returned. Afterwards the old pointer
  // only tells whether the variable was set, so that an unset one is unset again and not left
  // empty.
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", dir_.path().c_str(), 1);
  {
    ScratchFile scratch = ScratchFile::Create("out.z80");
    std::string block(3 << 20, 'q');
    block[0] = 'a';
    block.back() = 'z';
    scratch.Write(block.data(), block.size());
    scratch.Write("tail", 4);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 0) << "a name was left";
    scratch.Rewind();
    std::string back;
    std::vector<char> buffer(1 << 20);
    while (size_t got = scratch.Read(buffer.data(), buffer.size())) back.append(buffer.data(), got);
    EXPECT_EQ(back, block + "tail");
  }
  if (old_tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST_F(FilesTest, ScratchFileFallsBackWhenTheTemporaryFolderIsMissing) {
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", Path("missing").c_str(), 1);
  ScratchFile scratch = ScratchFile::Create(Path("out.z80"));
  scratch.Write("abc", 3);
  scratch.Rewind();
  // Zeroed and one byte longer than the text, so the three bytes read end in a null for
  // EXPECT_STREQ.
  char back[4] = {};
  EXPECT_EQ(scratch.Read(back, sizeof back), 3u);
  EXPECT_STREQ(back, "abc");
  if (old_tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
}  // namespace quillo
