// What the Windows file layer does its own way: share modes instead of
// locks, the read-only attribute, a file system without case, and the
// system's own error numbers in the report.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "testing/run_failure.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;
using testing::RunFailureOf;
using testing::ScopedTempDir;
using testing::WriteFile;

// Runs the Windows file layer on real files: a test fills the fixture's temporary folder, drives
// InputFile, OutputFile or ScratchFile there, and judges the outcome by file contents, reported
// failures and the number of entries left behind. GoogleTest builds a new fixture for each test,
// so no test sees another's files. Refused operations go through RunFailureOf, which hands back
// the failure, the operation and the system's error number for comparison. Handles and attributes
// set by a test are undone within it, as open or read-only files can hinder the folder's removal.
class FilesWin32Test : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return dir_.File(name); }
  // Counts folders and hidden files too, so a leftover temporary shows up whatever its attributes.
  size_t FileCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_.path()), {}));
  }
  // Another program holding the file open without sharing it.
  HANDLE HoldExclusively(const std::string& path) const {
    // Share mode 0 makes later opens for reading or writing fail with ERROR_SHARING_VIOLATION
    // until the caller closes this handle.
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ScopedTempDir dir_;
};

TEST_F(FilesWin32Test, InputIsReadWhole) {
  // 100003 bytes are more than one 4096-byte buffer holds: 24 full reads give 98304, a 25th the
  // remaining 1699, and the next returns 0 and ends the loop.
  WriteFile(Path("ro.z80"), std::string(100000, 'x') + "end");
  SetFileAttributesA(Path("ro.z80").c_str(), FILE_ATTRIBUTE_READONLY);
  InputFile in = InputFile::Open(Path("ro.z80") + "  ");
  EXPECT_EQ(in.Length(), 100003);
  std::string data;
  char buffer[4096];
  while (size_t n = in.Read(buffer, sizeof buffer)) data.append(buffer, n);
  EXPECT_EQ(data.size(), 100003u);
  EXPECT_TRUE(data.ends_with("xend"));
  in.Close();
  // Must follow Close(): changing attributes updates the file's change time, which Close()
  // compares with the one at the open, and a difference is Failure::kInputChanged.
  SetFileAttributesA(Path("ro.z80").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesWin32Test, RefusalsCarryTheSystemsOwnErrorNumber) {
  struct Case {
    std::function<void()> action;
    Failure failure;
    uint16_t operation;
    DWORD error;
  };
  std::filesystem::create_directory(Path("dir"));
  WriteFile(Path("file"), "");
  WriteFile(Path("ro.z80"), "keep");
  SetFileAttributesA(Path("ro.z80").c_str(), FILE_ATTRIBUTE_READONLY);
  // "file/x.z80" uses a plain file as a folder, which the system reports as a missing path. The
  // name of 256 letters is one over the 255 that WidePath allows a part.
  const Case cases[] = {
      // A missing input is refused, not created.
      {[&] { InputFile::Open(Path("new.z80")); }, Failure::kFileNotFound, kOpOpenInput, ERROR_FILE_NOT_FOUND},
      {[&] { InputFile::Open(Path("nofolder/x.z80")); }, Failure::kPathNotFound, kOpOpenInput,
       ERROR_PATH_NOT_FOUND},
      {[&] { InputFile::Open(Path("file/x.z80")); }, Failure::kPathNotFound, kOpOpenInput,
       ERROR_PATH_NOT_FOUND},
      {[&] { InputFile::Open(Path("dir")); }, Failure::kAccessError, kOpOpenInput, ERROR_ACCESS_DENIED},
      {[&] { OutputFile::Create(Path("dir")); }, Failure::kAccessError, kOpCreateOutput, ERROR_ACCESS_DENIED},
      {[&] { OutputFile::Create(Path("ro.z80")); }, Failure::kAccessError, kOpCreateOutput,
       ERROR_ACCESS_DENIED},
      {[&] { OutputFile::Create(Path("nofolder/x.z80")); }, Failure::kPathNotFound, kOpCreateOutput,
       ERROR_PATH_NOT_FOUND},
      {[&] { OutputFile::Create(Path(std::string(256, 'n'))); }, Failure::kBadFileName, kOpCreateOutput,
       ERROR_FILENAME_EXCED_RANGE},
  };
  // The cases share one folder with no cleaning between them, so anything a refused call left
  // would raise the count below.
  for (const Case& c : cases) {
    RunFailure failure = RunFailureOf(c.action);
    EXPECT_EQ(failure.failure, c.failure);
    EXPECT_EQ(failure.operation, c.operation);
    EXPECT_EQ(failure.detail, c.error);
  }
  SetFileAttributesA(Path("ro.z80").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile(Path("ro.z80")), "keep");
  EXPECT_EQ(FileCount(), 3u);  // no input created, no temporary left by the refused outputs
}

TEST_F(FilesWin32Test, FileHeldByAnotherProgramIsPermissionDenied) {
  WriteFile(Path("held.z80"), "x");
  HANDLE held = HoldExclusively(Path("held.z80"));
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RunFailure in = RunFailureOf([&] { InputFile::Open(Path("held.z80")); });
  RunFailure out = RunFailureOf([&] { OutputFile::Create(Path("held.z80")); });
  // Released only after both attempts, since each must meet the exclusive handle.
  CloseHandle(held);
  EXPECT_EQ(in.failure, Failure::kPermissionDenied);
  EXPECT_EQ(in.detail, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(out.failure, Failure::kPermissionDenied);
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(FilesWin32Test, OutputReplacesTheFileStillBeingReadKeepingItsSpelling) {
  WriteFile(Path("Tiles.z80"), "old");
  InputFile in = InputFile::Open(Path("TILES.Z80"));
  // Does nothing on Windows; the input's share mode already includes FILE_SHARE_DELETE.
  in.ReleaseLock();
  OutputFile out = OutputFile::Create(Path("TILES.Z80"));
  out.Write("new\r\n");
  char buffer[8];
  EXPECT_EQ(in.Read(buffer, sizeof buffer), 3u);  // the input reads on unchanged
  // The written text is not yet visible under the target name; only Commit() puts it there.
  EXPECT_EQ(ReadFile(Path("Tiles.z80")), "old");
  in.Close();
  out.Commit();
  EXPECT_EQ(ReadFile(Path("Tiles.z80")), "new\r\n");
  EXPECT_EQ(FileCount(), 1u);
  // With the count at one, the first entry is the only one. The name is read from the folder
  // because opening by path ignores case and would accept either spelling.
  EXPECT_EQ(std::filesystem::directory_iterator(dir_.path())->path().filename(), "Tiles.z80");
}

TEST_F(FilesWin32Test, UncommittedOutputAndScratchLeaveNothing) {
  {
    OutputFile out = OutputFile::Create(Path("new.z80"));
    out.Write("x\r\n");
    ScratchFile scratch = ScratchFile::Create(Path("new.z80"));
    scratch.Write("abc", 3);
    scratch.Rewind();
    char buffer[4];
    EXPECT_EQ(scratch.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
  }
  // Counted after the block, whose end runs both destructors without a Commit().
  EXPECT_EQ(FileCount(), 0u);
}

// The scratch file stands beside the output while it is open, hidden, else
// in the temporary folder (%TMP% first); closed, it is gone from both.
TEST_F(FilesWin32Test, ScratchFileIsBesideTheOutputElseInTheTemporaryFolder) {
  ScopedTempDir temp;
  char saved[MAX_PATH + 1] = {};
  // An unset TMP gives 0, and the restore below then passes nullptr, which removes the variable
  // again.
  const bool had_tmp = GetEnvironmentVariableA("TMP", saved, sizeof saved) > 0;
  ASSERT_TRUE(SetEnvironmentVariableA("TMP", (temp.path().string() + "\\").c_str()));
  auto names = [](const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  };
  const std::string prefix = ".quillo-scratch-" + std::to_string(GetCurrentProcessId()) + "-";
  {
    // Both scratch files stay open while the folders are listed, as closing removes them. The
    // second names a missing folder, which forces the fallback to TMP.
    ScratchFile beside = ScratchFile::Create(Path("out.z80") + " ");
    ScratchFile elsewhere = ScratchFile::Create(Path("nofolder/out.z80"));
    const std::vector<std::string> here = names(dir_.path());
    const std::vector<std::string> there = names(temp.path());
    ASSERT_EQ(here.size(), 1u);
    ASSERT_EQ(there.size(), 1u);
    EXPECT_TRUE(here[0].starts_with(prefix)) << here[0];
    EXPECT_TRUE(there[0].starts_with(prefix)) << there[0];
    EXPECT_NE(GetFileAttributesA(Path(here[0]).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
  SetEnvironmentVariableA("TMP", had_tmp ? saved : nullptr);
  EXPECT_EQ(FileCount(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
}  // namespace quillo
