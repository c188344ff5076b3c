// A run cut short by a signal: its own end (128 + the signal for every one
// whose default is to end the process, a core dump after Ctrl-\), the
// terminal given back, no unfinished file left and the target as it was; a
// signal during the final move waits, and the run completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/failures/tools.h"

namespace quillo::failures {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

struct Ending {
  int signal_number;
  int status;
  // The run ends by the signal itself rather than by its own exit: SIGQUIT
  // (Ctrl-backslash) keeps its usual end, a core dump, after the clean-up.
  bool by_the_signal = false;
};
const std::vector<Ending>& Endings() {
  static const std::vector<Ending> endings = [] {
    // SIGPIPE sent with kill too, which is not a write's failure.
    std::vector<Ending> list = {
        {SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGPIPE, 141}, {SIGQUIT, 128 + SIGQUIT, true}};
    for (int s : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN,
                  SIGRTMIN + 1, SIGRTMAX}) {
      list.push_back({s, 128 + s});
    }
    return list;
  }();
  return endings;
}

// The run ended as `ending` says.
void ExpectEnd(const Result& result, const Ending& ending) {
  EXPECT_EQ(result.status, ending.status);
  EXPECT_EQ(result.signal, ending.by_the_signal ? ending.signal_number : 0);
}

// No core file in the folder the test looks at.
const std::pair<int, rlim_t> kNoCoreFile = {RLIMIT_CORE, 0};

// Rows of raw tiles: their compressed form is larger than the source.
std::string RawTileSource(size_t rows) {
  std::vector<uint8_t> bytes(rows);
  for (size_t i = 0; i < rows; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + i / 8);
  return SourceRows(bytes);
}

std::string Repeat(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

class SignalTest : public ::testing::Test {
 public:
  void SetUp() override { WriteFile(dir_.File("out.z80"), "the old content\r\n"); }
  ScopedTempDir dir_;
};

// The input is a FIFO that stalls: compress is in its scan, TALVEN and
// decompress already writing their output (they convert as they read).
TEST_F(SignalTest, SignalWhileTheInputStalls) {
  ASSERT_EQ(mkfifo(dir_.File("in.fifo").c_str(), 0644), 0);
  struct Tool {
    const char* binary;
    std::string keys;
    std::string data;
    std::vector<std::string> args = {"in.fifo", "out.z80"};
  };
  const Tool tools[] = {
      {kCompress, "\r\r", RawTileSource(64)},
      {kQuillo, "", RawTileSource(64), {"pack", "-f", "-o", "out.z80", "in.fifo"}},
      {kTalven, "", std::string(size_t{200} * 1024, '\x3c')},
      // More tiles stated than sent: decompress waits for the rest.
      {kDecompress, "",
       ";compressed with Quillo Compress\r\n; 99999 tiles, 99999 bytes.\r\n" +
           Repeat(" .db %01010101\r\n", 4000)},
  };
  for (const Tool& tool : tools) {
    for (const Ending& ending : Endings()) {
      SCOPED_TRACE(std::string(tool.binary) + " " + strsignal(ending.signal_number));
      Snapshot before = TakeSnapshot(dir_.path().string());
      // Held open for writing here, so the tool's open does not wait and
      // its reads wait for more.
      int fifo = open(dir_.File("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      Process run({.program = tool.binary,
                   .args = tool.args,
                   .dir = dir_.path(),
                   .keys = tool.keys,
                   .close_keys = false,
                   .limits = {kNoCoreFile}});
      ASSERT_EQ(write(fifo, tool.data.data(), tool.data.size()), static_cast<ssize_t>(tool.data.size()));
      ASSERT_TRUE(Drained(fifo));
      if (tool.binary != kCompress && tool.binary != kQuillo) {
        const auto writing = [&] { return UnfinishedOutputSize(run.Pid(), dir_.path().string()) >= 0; };
        for (int i = 0; i < 1000 && !writing(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(writing()) << "it writes while it reads";
      }
      run.Signal(ending.signal_number);
      ExpectEnd(run.Wait(), ending);
      close(fifo);
      EXPECT_EQ(TakeSnapshot(dir_.path().string()), before);
    }
  }
}

// A big compressed source: the signal comes once the unfinished file has
// taken its first bytes (the tool is stopped meanwhile, so the moment is
// certain). Its bits are more than memory keeps: the scratch file in
// $TMPDIR is in use too.
TEST_F(SignalTest, SignalWhileTheOutputIsWritten) {
  WriteFile(dir_.File("in.z80"), RawTileSource(1 << 21));
  ScopedTempDir tmpdir;
  for (const Ending& ending : Endings()) {
    SCOPED_TRACE(strsignal(ending.signal_number));
    bool stopped_in_time = false;
    // A busy machine may let the run finish before it stops: then again.
    for (int attempt = 0; attempt < 3 && !stopped_in_time; ++attempt) {
      Snapshot before = TakeSnapshot(dir_.path().string());
      Process run({.program = kCompress,
                   .args = {"in.z80", "out.z80"},
                   .dir = dir_.path(),
                   .keys = "\r\r",
                   .env = {{"TMPDIR", tmpdir.path().string()}},
                   .limits = {kNoCoreFile}});
      bool written = false;
      for (int i = 0; i < 20000 && !written; ++i) {
        written = UnfinishedOutputSize(run.Pid(), dir_.path().string()) > 0;
        if (!written) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      kill(run.Pid(), SIGSTOP);
      if (!written ||
          UnfinishedOutputSize(run.Pid(), dir_.path().string()) < 0) {  // already moved into place
        kill(run.Pid(), SIGCONT);
        run.Wait();
        WriteFile(dir_.File("out.z80"), "the old content\r\n");
        continue;
      }
      stopped_in_time = true;
      kill(run.Pid(), ending.signal_number);
      kill(run.Pid(), SIGCONT);
      ExpectEnd(run.Wait(), ending);
      EXPECT_EQ(TakeSnapshot(dir_.path().string()), before);
      EXPECT_TRUE(TakeSnapshot(tmpdir.path().string()).empty());
    }
    EXPECT_TRUE(stopped_in_time) << "the output was finished before the tool stopped, every time";
  }
}

// On a terminal: the signal gives back the terminal's modes and its cursor.
TEST_F(SignalTest, SignalAtThePromptRestoresTheTerminal) {
  for (const Ending& ending : Endings()) {
    SCOPED_TRACE(strsignal(ending.signal_number));
    Process run({.program = kCompress,
                 .args = {"in.z80", "out.z80"},
                 .dir = dir_.path(),
                 .keys_from = testing::KeysFrom::kTerminal,
                 // One with cursor control, whatever the test runs under.
                 .env = {{"TERM", "xterm"}},
                 .limits = {kNoCoreFile},
                 .output_on_terminal = true,
                 .errors_on_terminal = true});
    ASSERT_TRUE(run.AwaitOutput("Input File:"));
    // The keys are taken raw once the field waits for the first of them.
    termios during = run.TerminalModes();
    for (int i = 0; i < 400 && (during.c_lflag & ECHO) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      during = run.TerminalModes();
    }
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << "keys are taken raw at the prompt";
    const size_t shown_so_far = run.Output().size();
    run.Signal(ending.signal_number);
    const Result result = run.Wait();
    ExpectEnd(result, ending);
    const termios before = run.TerminalModesAtStart();
    const termios after = run.TerminalModes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_NE(result.output.find("\x1b[?25h", shown_so_far), std::string::npos)
        << "the cursor is shown again";
    EXPECT_FALSE(std::filesystem::exists(dir_.File("in.z80"))) << "no file was opened yet";
  }
}

// Started with a signal ignored (nohup, a background job of a shell without
// job control), the run keeps it ignored and goes on to its normal end.
TEST_F(SignalTest, SignalIgnoredAtTheStartStaysIgnored) {
  ASSERT_EQ(mkfifo(dir_.File("in.fifo").c_str(), 0644), 0);
  for (int signal_number : {SIGHUP, SIGINT, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signal_number));
    int fifo = open(dir_.File("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    Process run({.program = kTalven,
                 .args = {"in.fifo", "out.z80"},
                 .dir = dir_.path(),
                 .ignored_signals = {signal_number}});
    const std::string tile = "\x18\x3c\x7e\xff\xff\x7e\x3c\x18";
    ASSERT_EQ(write(fifo, tile.data(), tile.size()), static_cast<ssize_t>(tile.size()));
    ASSERT_TRUE(Drained(fifo));
    run.Signal(signal_number);
    close(fifo);  // the end of the input: the run finishes
    EXPECT_EQ(run.Wait().status, 0);
    EXPECT_TRUE(
        testing::ReadFile(dir_.File("out.z80")).starts_with(";IN.FIFO \r\n; Generated by TALVEN\r\n"));
    WriteFile(dir_.File("out.z80"), "the old content\r\n");
  }
}

struct ToolCase {
  const char* binary;
  const char* module;  // as the report names it
  const char* input;
  const char* keys;
};

const ToolCase kTools[] = {
    {kCompress, "COMPRESS", "in.z80", "\r\r"},
    {kTalven, "TALVEN  ", "in.bin", ""},
    {kDecompress, "DECOMPRS", "in.cmp", ""},
};

// A signal that comes before the run has its handlers (here it comes even
// before the tool starts, and waits, blocked) ends the run as any other
// does: 128 + n, nothing left, the target as it was.
TEST_F(SignalTest, ASignalBeforeTheHandlersEndsTheRunCleanly) {
  WriteFile(dir_.File("in.z80"), RawTileSource(64));
  WriteFile(dir_.File("in.bin"), std::string(64, '\x5a'));
  WriteFile(dir_.File("in.cmp"), kCompressedSource);
  std::vector<std::pair<const char*, std::vector<std::string>>> runs;
  for (const ToolCase& tool : kTools) runs.push_back({tool.binary, {tool.input, "out.z80"}});
  runs.push_back({kQuillo, {"pack", "-f", "-o", "out.z80", "in.z80"}});
  for (const auto& [binary, args] : runs) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
      SCOPED_TRACE(std::string(binary) + ", " + strsignal(signal_number));
      const Snapshot before = TakeSnapshot(dir_.path().string());
      const Result result = RunProcess({.program = binary,
                                        .args = args,
                                        .dir = dir_.path(),
                                        .keys = binary == kCompress ? "\r\r" : "",
                                        .in_child = [signal_number] {
                                          sigset_t set;
                                          sigemptyset(&set);
                                          sigaddset(&set, signal_number);
                                          sigprocmask(SIG_BLOCK, &set, nullptr);
                                          raise(signal_number);
                                        }});
      EXPECT_EQ(result.status, 128 + signal_number);
      EXPECT_EQ(result.signal, 0) << "the run's own end, not the signal's default";
      EXPECT_EQ(TakeSnapshot(dir_.path().string()), before);
    }
  }
}

// An output larger than the file-size limit (ulimit -f): the write that
// passes it fails, which is a full disk; nothing is left, the target is as
// it was.
TEST_F(SignalTest, FileSizeLimitIsReportedAsDiskFull) {
  // Each gives about 270 KB of output.
  WriteFile(dir_.File("in.z80"), RawTileSource(1 << 14));
  std::string binary(8192, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 + i / 8);
  WriteFile(dir_.File("in.bin"), binary);
  ASSERT_EQ(RunProcess({.program = kTalven, .args = {"in.bin", "in.cmp.z80"}, .dir = dir_.path()}).status, 0);
  ASSERT_EQ(
      RunProcess({.program = kCompress, .args = {"in.cmp.z80", "in.cmp"}, .dir = dir_.path(), .keys = "\r\r"})
          .status,
      0);
  std::filesystem::remove(dir_.File("in.cmp.z80"));
  ScopedTempDir tmpdir;
  for (const ToolCase& tool : kTools) {
    SCOPED_TRACE(tool.binary);
    const Snapshot before = TakeSnapshot(dir_.path().string());
    Result result = RunProcess({.program = tool.binary,
                                .args = {tool.input, "out.z80"},
                                .dir = dir_.path(),
                                .keys = tool.keys,
                                .env = {{"TMPDIR", tmpdir.path().string()}},
                                .limits = {{RLIMIT_FSIZE, 64 << 10}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Report(result.output),
              std::string("Disk full in module ") + tool.module + " at address 0021:001B");  // EFBIG
    EXPECT_EQ(TakeSnapshot(dir_.path().string()), before);
    EXPECT_TRUE(TakeSnapshot(tmpdir.path().string()).empty());
  }
  // quillo says it in one line on standard error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pack", "-f", "-o", "out.z80", "in.z80"},
        std::vector<std::string>{"source", "-f", "-o", "out.z80", "in.bin"}}) {
    SCOPED_TRACE("quillo " + args[0]);
    const Snapshot before = TakeSnapshot(dir_.path().string());
    const Result result = RunProcess({.program = kQuillo,
                                      .args = args,
                                      .dir = dir_.path(),
                                      .env = {{"TMPDIR", tmpdir.path().string()}},
                                      .limits = {{RLIMIT_FSIZE, 64 << 10}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "quillo: out.z80: Disk full\n");
    EXPECT_EQ(TakeSnapshot(dir_.path().string()), before);
    EXPECT_TRUE(TakeSnapshot(tmpdir.path().string()).empty());
  }
}

// True once the reader of a FIFO, taking nothing, holds a full pipe: the
// tool that writes it waits in its write. (The pipe is full once its pages
// are; the last may be part full.)
bool AwaitFullPipe(int reader) {
  const long full = fcntl(reader, F_GETPIPE_SZ) - sysconf(_SC_PAGESIZE);
  for (int i = 0; i < 4000; ++i) {
    int waiting = 0;
    if (ioctl(reader, FIONREAD, &waiting) == 0 && waiting > full) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A reader that goes away before the end, as head does once it has its
// lines: quillo ends as cat does, silently with 128 + SIGPIPE (but for a
// run started with SIGPIPE ignored, which fails and says so); the three
// tools report the failed write (0021:0020, EPIPE). Nothing is left.
TEST_F(SignalTest, AReaderThatGoesAwayBeforeTheEnd) {
  std::string binary(size_t{200} << 10, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 + i / 8);
  WriteFile(dir_.File("in.bin"), binary);  // some 6 MB of tile source
  WriteFile(dir_.File("in.z80"), RawTileSource(1 << 16));
  ASSERT_EQ(
      RunProcess({.program = kCompress, .args = {"in.z80", "in.cmp"}, .dir = dir_.path(), .keys = "\r\r"})
          .status,
      0);
  ASSERT_EQ(mkfifo(dir_.File("out.fifo").c_str(), 0644), 0);
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    std::string keys;
    int status;
    Reported reported;  // none from quillo's silent end
    std::vector<int> ignored = {};
  };
  const std::string fifo = "out.fifo";
  const Case cases[] = {
      {kQuillo, {"source", "-o", fifo, "in.bin"}, "", 141, {}},
      {kQuillo,
       {"source", "-o", fifo, "in.bin"},
       "",
       1,
       {"", "quillo: out.fifo: Path/File access error\n"},
       {SIGPIPE}},
      {kTalven, {"in.bin", fifo}, "", 1, Talven("Path/File access error", "0021:0020", fifo)},
      {kDecompress, {"in.cmp", fifo}, "", 1, Decompress("Path/File access error", "0021:0020", fifo)},
      {kCompress, {"in.z80", fifo}, "\r\r", 1, Compress("Path/File access error", "0021:0020", fifo)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.binary) + (c.ignored.empty() ? "" : ", SIGPIPE ignored"));
    const Snapshot before = TakeSnapshot(dir_.path().string());
    const int reader = open(dir_.File(fifo).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Process run({.program = c.binary,
                 .args = c.args,
                 .dir = dir_.path(),
                 .keys = c.keys,
                 .limits = {kNoCoreFile},
                 .ignored_signals = c.ignored});
    ASSERT_TRUE(AwaitFullPipe(reader));
    close(reader);
    const Result result = run.Wait();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(Report(result.output), c.reported.report);
    EXPECT_EQ(result.errors, c.reported.error_line);
    EXPECT_EQ(TakeSnapshot(dir_.path().string()), before);
  }
  // Standard output closed before the first write (`quillo ... | true`).
  const Result closed =
      RunProcess({.program = kQuillo, .args = {"source", "in.bin"}, .dir = dir_.path(), .in_child = [] {
                    int ends[2];
                    if (pipe(ends) != 0) _exit(125);
                    close(ends[0]);
                    dup2(ends[1], STDOUT_FILENO);
                  }});
  EXPECT_EQ(closed.status, 141);
  EXPECT_EQ(closed.errors, "");
}

// True once `signal_number` waits, blocked, for the process; false when the
// process ends instead (or in time does neither).
bool AwaitPending(pid_t pid, int signal_number) {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    uint64_t pending = 0;
    bool ended = false;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("State:")) ended = line.find('Z') != std::string::npos;
      if (line.starts_with("ShdPnd:")) pending = std::strtoull(line.c_str() + 7, nullptr, 16);
    }
    if (pending & (uint64_t{1} << (signal_number - 1))) return true;
    if (ended) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The final move held, before the system's rename or after it (before it
// returns), while SIGTERM comes: the signal waits, the move is made and the
// run ends as it would have, with status 0 and the new target.
TEST_F(SignalTest, SignalDuringTheFinalMoveWaitsAndTheRunCompletes) {
  WriteFile(dir_.File("in.z80"), SourceRows({0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18}));
  WriteFile(dir_.File("in.bin"), "\x18\x3C\x7E\xFF\xFF\x7E\x3C\x18");
  WriteFile(dir_.File("in.cmp"), std::string(kCompressedSource));
  for (const ToolCase& tool : kTools) {
    ASSERT_EQ(RunProcess({.program = tool.binary,
                          .args = {tool.input, "plain.z80"},
                          .dir = dir_.path(),
                          .keys = tool.keys})
                  .status,
              0);
    const std::string expected = testing::ReadFile(dir_.File("plain.z80"));
    std::filesystem::remove(dir_.File("plain.z80"));
    for (const char* at : {"before", "after"}) {
      SCOPED_TRACE(std::string(tool.binary) + ", held " + at + " the rename");
      WriteFile(dir_.File("out.z80"), "the old content\r\n");
      ScopedTempDir gate;
      // The sanitizers' runtime does not come first then; that is meant.
      const char* asan = std::getenv("ASAN_OPTIONS");
      Process run({.program = tool.binary,
                   .args = {tool.input, "out.z80"},
                   .dir = dir_.path(),
                   .keys = tool.keys,
                   .env = {{"LD_PRELOAD", Preloadable(QUILLO_HOLD_RENAME_LIBRARY, gate)},
                           {"QUILLO_HOLD_RENAME", gate.path().string()},
                           {"QUILLO_HOLD_RENAME_AT", at},
                           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}}});
      ASSERT_TRUE(AwaitFile(gate.File("held")));
      kill(run.Pid(), SIGTERM);
      EXPECT_TRUE(AwaitPending(run.Pid(), SIGTERM)) << "the signal waits for the move";
      WriteFile(gate.File("go"), "");
      EXPECT_EQ(run.Wait().status, 0);
      EXPECT_EQ(testing::ReadFile(dir_.File("out.z80")), expected);
      EXPECT_EQ(TakeSnapshot(dir_.path().string()).size(), 4u) << "the three inputs and out.z80";
    }
  }
}

}  // namespace
}  // namespace quillo::failures
