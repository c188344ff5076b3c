// The file layer's rules that are the same on every system.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/failure.h"
#include "testing/run_failure.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::FailureOf;

TEST(CheckFileNameTest, RefusedNames) {
  struct Case {
    std::string name;
    Failure failure;
  };
  const Case cases[] = {
      {"", Failure::kBadFileNameOrNumber}, {"   ", Failure::kBadFileNameOrNumber},
      {"a*.z80", Failure::kBadFileName},   {"a?.z80", Failure::kBadFileName},
      {"a\"b", Failure::kBadFileName},     {"a\tb", Failure::kBadFileName},
      {"a+b", Failure::kBadFileName},      {"a,b", Failure::kBadFileName},
      {"a;b", Failure::kBadFileName},      {"a<b", Failure::kBadFileName},
      {"a=b", Failure::kBadFileName},      {"a>b", Failure::kBadFileName},
      {"a[b", Failure::kBadFileName},      {"a]b", Failure::kBadFileName},
      {"a|b", Failure::kBadFileName},      {"ab:c", Failure::kBadFileName},
      {"1:x", Failure::kBadFileName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureOf([&] { CheckFileName(c.name, kOpOpenInput); }), c.failure) << c.name;
  }
}

TEST(CheckFileNameTest, SpacesAroundAreNotPartOfTheName) {
  EXPECT_EQ(CheckFileName("  TILES.BIN  ", kOpOpenInput), "TILES.BIN");
  EXPECT_EQ(CheckFileName("A:X.Z80", kOpOpenInput), "A:X.Z80");  // a colon after a drive letter
  EXPECT_EQ(CheckFileName("sub/a b", kOpOpenInput), "sub/a b");
}

// Reads at a place, from any thread, stop at the length taken at the open.
TEST(InputFileTest, ReadAtGivesTheBytesAtThatPlace) {
  testing::ScopedTempDir dir;
  std::string text;
  for (int i = 0; i < 100000; ++i) text += static_cast<char>('a' + i % 23);
  testing::WriteFile(dir.File("in.z80"), text);
  InputFile in = InputFile::Open(dir.File("in.z80"));
  struct Case {
    int64_t offset;
    size_t size;
    size_t expected;
  };
  const Case cases[] = {{0, 10, 10},     {99990, 10, 10}, {99990, 4096, 10},
                        {100000, 10, 0}, {250000, 10, 0}, {12345, 70000, 70000}};
  for (const Case& c : cases) {
    std::string got(c.size, '\0');
    ASSERT_EQ(in.ReadAt(got.data(), c.size, c.offset), c.expected) << c.offset;
    got.resize(c.expected);
    EXPECT_TRUE(got == text.substr(std::min<size_t>(static_cast<size_t>(c.offset), text.size()), c.expected))
        << c.offset;
  }
}

// An output that may not replace a file keeps one that is there when it is
// made, and one that another writer puts there before the move; either way
// it leaves nothing of its own. One that may replace it does.
TEST(OutputFileTest, AnOutputThatKeepsExistingFilesNeverReplacesOne) {
  testing::ScopedTempDir dir;
  const std::string target = dir.File("out.z80");
  const auto names = [&] { return std::distance(std::filesystem::directory_iterator(dir.path()), {}); };
  testing::WriteFile(target, "theirs");
  EXPECT_EQ(FailureOf([&] { OutputFile::Create(target, NameRules::kExact, ExistingFile::kKept); }),
            Failure::kFileExists);
  std::filesystem::remove(target);
  for (const ExistingFile existing : {ExistingFile::kKept, ExistingFile::kReplaced}) {
    {
      OutputFile out = OutputFile::Create(target, NameRules::kExact, existing);
      out.Write("ours");
      testing::WriteFile(target, "theirs");  // meanwhile
      if (existing == ExistingFile::kKept) {
        const RunFailure failure = testing::RunFailureOf([&] { out.Commit(); });
        EXPECT_EQ(failure.failure, Failure::kFileExists);
        EXPECT_EQ(failure.operation, kOpCloseOutput);
      } else {
        out.Commit();
      }
    }  // as the failure unwinds
    EXPECT_EQ(testing::ReadFile(target), existing == ExistingFile::kKept ? "theirs" : "ours");
    EXPECT_EQ(names(), 1);
    std::filesystem::remove(target);
  }
  // Nothing in the way: the file is written as any other.
  OutputFile out = OutputFile::Create(target, NameRules::kExact, ExistingFile::kKept);
  out.Write("ours");
  out.Commit();
  EXPECT_EQ(testing::ReadFile(target), "ours");
}

TEST(OutputFileTest, WhatANameStandsFor) {
  testing::ScopedTempDir dir;
  testing::WriteFile(dir.File("file"), "");
  std::filesystem::create_directory(dir.File("folder"));
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  EXPECT_EQ(OutputFile::TargetOf(dir.File("none")), OutputTarget::kNothing);
  EXPECT_EQ(OutputFile::TargetOf(dir.File("file")), OutputTarget::kFile);
  EXPECT_EQ(OutputFile::TargetOf(dir.File("folder")), OutputTarget::kFolder);
  EXPECT_EQ(OutputFile::TargetOf(device), OutputTarget::kStream);
  // A device is written where it stands: nothing to keep or replace.
  OutputFile out = OutputFile::Create(device, NameRules::kExact, ExistingFile::kKept);
  EXPECT_FALSE(out.MovedIntoPlace());
  out.Write("gone");
  out.Commit();
}

}  // namespace
}  // namespace quillo
