// An output that replaces an existing file replaces what the user means:
// the file a link names, with its owner and permissions, also when the link
// names no file yet, at any path the system takes; a replaced file reaches
// the disk before its name does; and a tool's own redirected standard
// output is written, not replaced.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/failures/tools.h"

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
    WriteFile(dir_.File("in.cmp"), kCompressedSource);
  }
  // What the tool writes for a plain new output.
  std::string Expected(const Tool& tool) {
    EXPECT_EQ(RunProcess({.program = tool.binary,
                          .args = {tool.input, "plain.z80"},
                          .dir = dir_.path(),
                          .keys = tool.keys})
                  .status,
              0);
    std::string content = ReadFile(dir_.File("plain.z80"));
    std::filesystem::remove(dir_.File("plain.z80"));
    return content;
  }
  ScopedTempDir dir_;
  std::set<std::string> Names(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.insert(entry.path().filename());
    return names;
  }
  const Tool tools_[3] = {
      {kCompress, "in.z80", "\r\r"}, {kTalven, "in.bin", ""}, {kDecompress, "in.cmp", ""}};
};

TEST_F(ReplacementTest, ThroughASymbolicLinkTheFileItNamesIsReplaced) {
  std::filesystem::create_directory(dir_.File("real"));
  for (const Tool& tool : tools_) {
    SCOPED_TRACE(tool.binary);
    WriteFile(dir_.File("real/out.z80"), "old");
    std::filesystem::remove(dir_.File("link.z80"));
    std::filesystem::create_symlink("real/out.z80", dir_.File("link.z80"));
    Result result = RunProcess(
        {.program = tool.binary, .args = {tool.input, "link.z80"}, .dir = dir_.path(), .keys = tool.keys});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.z80")));
    EXPECT_EQ(ReadFile(dir_.File("real/out.z80")), Expected(tool));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("real")), {}), 1)
        << "nothing left beside";
  }
}

TEST_F(ReplacementTest, TheReplacedFileKeepsItsOwnerAndPermissions) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  for (const Tool& tool : tools_) {
    SCOPED_TRACE(tool.binary);
    WriteFile(dir_.File("out.z80"), "old");
    ASSERT_EQ(chown(dir_.File("out.z80").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir_.File("out.z80").c_str(), 0604), 0);
    EXPECT_EQ(
        RunProcess(
            {.program = tool.binary, .args = {tool.input, "out.z80"}, .dir = dir_.path(), .keys = tool.keys})
            .status,
        0);
    struct stat st;
    ASSERT_EQ(stat(dir_.File("out.z80").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(dir_.File("out.z80")), Expected(tool));
  }
}

// A replaced program keeps its permission bits, but not set-user-ID and
// set-group-ID, as cp and install make a file: the new content must not
// run with its owner's rights unasked.
TEST_F(ReplacementTest, AReplacedFileLosesSetUserIdAndSetGroupId) {
  struct Run {
    const char* binary;
    std::vector<std::string> args;
    std::string keys;
  };
  std::vector<Run> runs;
  for (const Tool& tool : tools_) runs.push_back({tool.binary, {tool.input, "out.z80"}, tool.keys});
  runs.push_back({kQuillo, {"pack", "-qf", "in.z80", "-o", "out.z80"}, ""});
  for (const Run& run : runs) {
    for (const mode_t mode : {04755, 02755, 06750}) {
      SCOPED_TRACE(std::string(run.binary) + " over mode " + std::to_string(mode));
      WriteFile(dir_.File("out.z80"), "old");
      ASSERT_EQ(chmod(dir_.File("out.z80").c_str(), mode), 0);
      const Result result =
          RunProcess({.program = run.binary, .args = run.args, .dir = dir_.path(), .keys = run.keys});
      EXPECT_EQ(result.status, 0) << result.output << result.errors;
      struct stat st;
      ASSERT_EQ(stat(dir_.File("out.z80").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode & 0777);
      EXPECT_NE(ReadFile(dir_.File("out.z80")), "old");
    }
  }
}

// Without -f quillo keeps a file that is there, also one that another
// writer puts there while the run waits on its input: the move finds it in
// its way. So on each of the ways that move is made: the system's own
// (RENAME_NOREPLACE), a hard link where the system refuses that, and a look
// just before the rename on a file system without links either; each with
// and without files that have no name. With -f the run replaces it.
TEST_F(ReplacementTest, AFileWrittenWhileQuilloWorksIsKeptWithoutForce) {
  ASSERT_EQ(mkfifo(dir_.File("in.fifo").c_str(), 0644), 0);
  ASSERT_EQ(RunProcess(
                {.program = kQuillo, .args = {"pack", "-q", "in.z80", "-o", "plain.z80"}, .dir = dir_.path()})
                .status,
            0);
  const std::string packed = ReadFile(dir_.File("plain.z80"));
  std::filesystem::remove(dir_.File("plain.z80"));
  ScopedTempDir shim;
  const std::string preload = Preloadable(QUILLO_REFUSE_CALLS_LIBRARY, shim);
  const char* asan = std::getenv("ASAN_OPTIONS");
  for (const char* refused : {"", "noreplace", "tmpfile", "tmpfile noreplace", "tmpfile noreplace link"}) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string("refused: '") + refused + "'" + (force ? ", -f" : ""));
      std::vector<std::string> args = {"pack", "-q", "-o", "out.z80", "in.fifo"};
      if (force) args.insert(args.begin() + 1, "-f");
      const int fifo = open(dir_.File("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      Process run({.program = kQuillo,
                   .args = args,
                   .dir = dir_.path(),
                   .env = {{"LD_PRELOAD", preload},
                           {"QUILLO_REFUSE", refused},
                           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}}});
      const std::string rows = SourceRows(kTile);
      ASSERT_EQ(write(fifo, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
      ASSERT_TRUE(Drained(fifo));
      WriteFile(dir_.File("out.z80"), "theirs");
      close(fifo);
      const Result result = run.Wait();
      if (force) {
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(ReadFile(dir_.File("out.z80")), packed);
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, "quillo: out.z80: exists; -f replaces it\n");
        EXPECT_EQ(ReadFile(dir_.File("out.z80")), "theirs");
      }
      EXPECT_EQ(Names(dir_.path().string()),
                (std::set<std::string>{"in.z80", "in.bin", "in.cmp", "in.fifo", "out.z80"}));
      std::filesystem::remove(dir_.File("out.z80"));
    }
  }
}

// quillo's outputs of one run (the packed bytes and the index) are written
// all or none: each complete under its temporary name before any is moved.
// Another writer takes one of their names while quillo reads a FIFO: where
// it takes the first, neither is written; where it takes the second, the
// first is in place and the report says which was written and which not.
// A signal while both are unfinished leaves neither, also where each has a
// temporary name from its start (no O_TMPFILE).
TEST_F(ReplacementTest, SeveralOutputsAreWrittenAllOrNone) {
  ASSERT_EQ(mkfifo(dir_.File("in.fifo").c_str(), 0644), 0);
  const std::vector<std::string> args = {"pack",        "-q",      "--syntax", "bin",     "--index",
                                         "--index-out", "out.idx", "-o",       "out.bin", "in.fifo"};
  ScopedTempDir shim;
  const std::string preload = Preloadable(QUILLO_REFUSE_CALLS_LIBRARY, shim);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::set<std::string> inputs = {"in.z80", "in.bin", "in.cmp", "in.fifo"};
  struct Case {
    const char* taken;  // the name another writer takes meanwhile, or none (a signal comes)
    std::string errors;
    std::set<std::string> written;
  };
  const Case cases[] = {
      {"out.bin", "quillo: out.bin: exists; -f replaces it\n", {}},
      {"out.idx",
       "quillo: out.idx: exists; -f replaces it; out.bin was written, out.idx was not\n",
       {"out.bin"}},
      {nullptr, "", {}},
  };
  for (const char* refused : {"", "tmpfile"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("refused: '") + refused + "', " + (c.taken ? c.taken : "a signal"));
      const int fifo = open(dir_.File("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      Process run({.program = kQuillo,
                   .args = args,
                   .dir = dir_.path(),
                   .env = {{"LD_PRELOAD", preload},
                           {"QUILLO_REFUSE", refused},
                           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}}});
      const std::string rows = SourceRows(kTile);
      ASSERT_EQ(write(fifo, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
      ASSERT_TRUE(Drained(fifo));
      // The FIFO stays open until the run has ended by the signal.
      if (c.taken) {
        WriteFile(dir_.File(c.taken), "theirs");
        close(fifo);
      } else {
        run.Signal(SIGTERM);
      }
      const Result result = run.Wait();
      if (!c.taken) close(fifo);
      EXPECT_EQ(result.status, c.taken ? 1 : 143);
      EXPECT_EQ(result.errors, c.errors);
      std::set<std::string> names = inputs;
      names.insert(c.written.begin(), c.written.end());
      if (c.taken) names.insert(c.taken);
      EXPECT_EQ(Names(dir_.path().string()), names) << "no temporary file left, nothing else written";
      if (c.taken) {
        EXPECT_EQ(ReadFile(dir_.File(c.taken)), "theirs");
      }
      for (const std::string& name : names) {
        if (!inputs.contains(name)) std::filesystem::remove(dir_.File(name));
      }
    }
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
    Result result = RunProcess({.program = tool.binary,
                                .args = {tool.input, "stdout"},
                                .dir = dir_.path(),
                                .keys = tool.keys,
                                .in_child = redirect});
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

TEST_F(ReplacementTest, ALinkThatNamesNoFileYetLeadsToTheFileItNames) {
  std::filesystem::create_directory(dir_.File("real"));
  struct Shape {
    std::string what;
    std::map<std::string, std::string> links;  // name -> target, in the test's folder
  };
  const Shape shapes[] = {
      {"a relative link", {{"link.z80", "real/out.z80"}}},
      {"an absolute link", {{"link.z80", dir_.File("real/out.z80")}}},
      {"a link to a link", {{"link.z80", "hop.z80"}, {"hop.z80", "real/out.z80"}}},
      {"a link to a link in another folder", {{"link.z80", "real/hop.z80"}, {"real/hop.z80", "out.z80"}}},
  };
  for (const Tool& tool : tools_) {
    const std::string expected = Expected(tool);
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(tool.binary) + ", " + shape.what);
      for (const auto& [name, target] : shape.links) std::filesystem::create_symlink(target, dir_.File(name));
      const std::set<std::string> top = Names(dir_.path().string());
      Result result = RunProcess(
          {.program = tool.binary, .args = {tool.input, "link.z80"}, .dir = dir_.path(), .keys = tool.keys});
      EXPECT_EQ(result.status, 0) << result.output << result.errors;
      for (const auto& [name, target] : shape.links) {
        ASSERT_TRUE(std::filesystem::is_symlink(dir_.File(name))) << name;
        EXPECT_EQ(std::filesystem::read_symlink(dir_.File(name)), target);
      }
      EXPECT_EQ(ReadFile(dir_.File("real/out.z80")), expected);
      EXPECT_EQ(Names(dir_.path().string()), top) << "nothing made beside the link";
      std::set<std::string> in_real = {"out.z80"};
      if (shape.links.count("real/hop.z80")) in_real.insert("hop.z80");
      EXPECT_EQ(Names(dir_.File("real")), in_real) << "nothing left beside the file";
      for (const auto& [name, target] : shape.links) std::filesystem::remove(dir_.File(name));
      std::filesystem::remove(dir_.File("real/out.z80"));
    }
  }
}

// A folder nested so deep that a path in it is as long as the system takes.
// Absolute paths that long are past that limit, so the test reaches it
// through a descriptor of each level.
class DeepFolder {
 public:
  // The path of `name` in it, relative to `top`, is `length` characters.
  DeepFolder(const std::string& top, size_t length, std::string_view name) {
    levels_.push_back(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const size_t folders = length - name.size();  // each part with its '/'
    while (relative_.size() < folders) {
      const size_t left = folders - relative_.size();
      // Parts of 200 characters, the last one the rest (never a tiny one).
      const size_t part = left > 400 ? 200 : left <= 255 ? left - 1 : left / 2;
      parts_.emplace_back(part, 'd');
      relative_ += parts_.back() + "/";
      if (mkdirat(levels_.back(), parts_.back().c_str(), 0755) != 0)
        ADD_FAILURE() << "mkdirat: " << strerror(errno);
      levels_.push_back(openat(levels_.back(), parts_.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    relative_ += name;
  }
  ~DeepFolder() {
    for (const std::string& name : Names()) unlinkat(Fd(), name.c_str(), 0);
    for (size_t i = parts_.size(); i > 0; --i) {
      close(levels_[i]);
      unlinkat(levels_[i - 1], parts_[i - 1].c_str(), AT_REMOVEDIR);
    }
    close(levels_[0]);
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  const std::string& Relative() const { return relative_; }
  int Fd() const { return levels_.back(); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    DIR* dir = fdopendir(dup(Fd()));
    rewinddir(dir);  // the copy shares its place with the descriptor kept
    while (dirent* entry = readdir(dir)) {
      if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..") {
        names.insert(entry->d_name);
      }
    }
    closedir(dir);
    return names;
  }
  std::string Read(const std::string& name) const {
    std::string content;
    int fd = openat(Fd(), name.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, got);
    if (fd >= 0) close(fd);
    return content;
  }
  void Write(const std::string& name, std::string_view content) const {
    int fd = openat(Fd(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }

 private:
  std::vector<int> levels_;  // the top, then each part
  std::vector<std::string> parts_;
  std::string relative_;
};

// The system takes paths up to 4,095 characters and names up to 255: an
// output at either limit is written, as a new file and over an old one.
TEST_F(ReplacementTest, TheLongestPathsTheSystemTakes) {
  const std::string long_name = std::string(251, 'n') + ".z80";
  for (const Tool& tool : tools_) {
    const std::string expected = Expected(tool);
    for (bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(tool.binary) + (replacing ? ", replacing a file" : ", a new file"));
      {
        DeepFolder deep(dir_.path().string(), 4090, "out.z80");
        ASSERT_EQ(deep.Relative().size(), 4090u);
        if (replacing) deep.Write("out.z80", "old");
        Result result = RunProcess({.program = tool.binary,
                                    .args = {tool.input, deep.Relative()},
                                    .dir = dir_.path(),
                                    .keys = tool.keys});
        EXPECT_EQ(result.status, 0) << result.output << result.errors;
        EXPECT_EQ(deep.Read("out.z80"), expected);
        EXPECT_EQ(deep.Names(), std::set<std::string>{"out.z80"});
      }
      const std::set<std::string> before = Names(dir_.path().string());
      if (replacing) WriteFile(dir_.File(long_name), "old");
      Result result = RunProcess(
          {.program = tool.binary, .args = {tool.input, long_name}, .dir = dir_.path(), .keys = tool.keys});
      EXPECT_EQ(result.status, 0) << result.output << result.errors;
      EXPECT_EQ(ReadFile(dir_.File(long_name)), expected);
      std::filesystem::remove(dir_.File(long_name));
      EXPECT_EQ(Names(dir_.path().string()), before);
    }
  }
}

// One line of strace's: "PID name(first, ..., "quoted", ...) = result".
struct Traced {
  std::string name;
  std::string first;                // the first argument as written
  std::vector<std::string> quoted;  // the quoted arguments (names)
  std::string result;
};

Traced Parse(const std::string& line) {
  Traced call;
  const size_t open = line.find('(');
  const size_t equals = line.rfind(" = ");
  if (open == std::string::npos || equals == std::string::npos || equals < open) return call;
  const size_t space = line.rfind(' ', open);  // after the process id
  const size_t start = space == std::string::npos ? 0 : space + 1;
  call.name = line.substr(start, open - start);
  call.first = line.substr(open + 1, line.find_first_of(",)", open) - open - 1);
  for (size_t q = line.find('"', open); q != std::string::npos && q < equals; q = line.find('"', q + 1)) {
    const size_t end = line.find('"', q + 1);
    call.quoted.push_back(line.substr(q + 1, end - q - 1));
    q = end;
  }
  call.result = line.substr(equals + 3);
  return call;
}

// What the system is asked to flush around the move, from a trace of the
// tool's calls: a replaced file's data before the move, its folder after
// it; for a new file or a device, nothing.
class DurableReplacementTest : public ReplacementTest {
 public:
  // The calls that matter, in order, with descriptors named by what they
  // were opened as ("new" for the output's unfinished file).
  std::vector<std::string> FlushesAndMoves(const Tool& tool, const std::string& output) {
    const std::string trace = dir_.File("trace");
    Result result = RunProcess(
        {.program = "/usr/bin/strace",
         .args = {"-f", "-qq", "-o", trace, "-e", "trace=openat,fdatasync,fsync,rename,renameat,renameat2",
                  tool.binary, tool.input, output},
         .dir = dir_.path(),
         .keys = tool.keys,
         // The sanitizer build's leak check cannot work under a tracer.
         .env = {{"ASAN_OPTIONS", "detect_leaks=0"}}});
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    std::ifstream lines(trace);
    std::filesystem::remove(trace);
    std::map<std::string, std::string> names;  // descriptor -> what it was opened as
    std::vector<std::string> calls;
    auto what = [](const std::string& name) {
      return name.starts_with(".quillo-") ? std::string("new") : name;
    };
    for (std::string line; std::getline(lines, line);) {
      const Traced call = Parse(line);
      if (call.result.empty() || call.result.starts_with("-")) continue;  // failed, or cut in two
      if (call.name == "openat" && !call.quoted.empty()) {
        // A file with no name yet is the output's too.
        names[call.result] = line.find("O_TMPFILE") != std::string::npos ? "new" : what(call.quoted[0]);
      } else if (call.name == "fdatasync" || call.name == "fsync") {
        calls.push_back(call.name + " " + names[call.first]);
      } else if (call.name.starts_with("rename") && call.quoted.size() == 2) {
        calls.push_back("move " + what(call.quoted[0]) + " to " + what(call.quoted[1]));
      }
    }
    return calls;
  }
};

TEST_F(DurableReplacementTest, AReplacedFileIsFlushedBeforeItsMoveAndItsFolderAfter) {
  if (RunProcess(
          {.program = "/usr/bin/strace", .args = {"-qq", "-o", "/dev/null", "true"}, .dir = dir_.path()})
          .status != 0) {
    GTEST_SKIP() << "strace cannot trace here (it is not installed, or tracing is not allowed)";
  }
  using Calls = std::vector<std::string>;
  for (const Tool& tool : tools_) {
    SCOPED_TRACE(tool.binary);
    WriteFile(dir_.File("old.z80"), "old");
    EXPECT_EQ(FlushesAndMoves(tool, "old.z80"), (Calls{"fdatasync new", "move new to old.z80", "fsync ."}));
    EXPECT_NE(ReadFile(dir_.File("old.z80")), "old");
    EXPECT_EQ(FlushesAndMoves(tool, "new.z80"), (Calls{"move new to new.z80"}));
    EXPECT_EQ(FlushesAndMoves(tool, "/dev/null"), Calls{});
    std::filesystem::remove(dir_.File("old.z80"));
    std::filesystem::remove(dir_.File("new.z80"));
  }
}

}  // namespace
}  // namespace quillo::failures
