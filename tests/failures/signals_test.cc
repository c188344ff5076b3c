// A run cut short by SIGINT, SIGTERM, SIGHUP or SIGQUIT: its own end, the
// terminal given back, no unfinished file left and the target as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/failures/tool_run.h"

namespace quillo::failures {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

struct Ending {
  int signal_number;
  int status;
};
// The status is the exit status, or 256 + the signal for a run that ends by
// the signal itself: Ctrl-\ (SIGQUIT) keeps its usual end, a core dump,
// after the same clean-up.
const Ending kEndings[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 256 + SIGQUIT}};

// No core file in the folder the test looks at.
void NoCoreFile() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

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

// Waits until the tool has taken every byte written into the FIFO.
bool Drained(int fifo) {
  for (int i = 0; i < 2000; ++i) {
    int waiting = 0;
    if (ioctl(fifo, FIONREAD, &waiting) == 0 && waiting == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool HasTempFile(const ScopedTempDir& dir, const Snapshot& before) {
  for (const auto& [name, value] : TakeSnapshot(dir.path().string())) {
    if (!before.count(name)) return true;
  }
  return false;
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
  };
  const Tool tools[] = {
      {kCompress, "\r\r", RawTileSource(64)},
      {kTalven, "", std::string(200 * 1024, '\x3c')},
      // More tiles stated than sent: decompress waits for the rest.
      {kDecompress, "", ";compressed with Quillo Compress\r\n; 99999 tiles, 99999 bytes.\r\n" + Repeat(" .db %01010101\r\n", 4000)},
  };
  for (const Tool& tool : tools) {
    for (const Ending& ending : kEndings) {
      SCOPED_TRACE(std::string(tool.binary) + " " + strsignal(ending.signal_number));
      Snapshot before = TakeSnapshot(dir_.path().string());
      // Held open for writing here, so the tool's open does not wait and
      // its reads wait for more.
      int fifo = open(dir_.File("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      ToolRun run(tool.binary, {"in.fifo", "out.z80"}, dir_.path().string(), NoCoreFile);
      run.Keys(tool.keys);
      ASSERT_EQ(write(fifo, tool.data.data(), tool.data.size()), static_cast<ssize_t>(tool.data.size()));
      ASSERT_TRUE(Drained(fifo));
      if (tool.binary != kCompress) {
        for (int i = 0; i < 1000 && !HasTempFile(dir_, before); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(HasTempFile(dir_, before)) << "it writes while it reads";
      }
      kill(run.Pid(), ending.signal_number);
      EXPECT_EQ(run.Finish(), ending.status);
      close(fifo);
      EXPECT_EQ(TakeSnapshot(dir_.path().string()), before);
    }
  }
}

// A big compressed source: the signal comes once the unfinished file has
// taken its first bytes (the tool is stopped meanwhile, so the moment is
// certain).
TEST_F(SignalTest, SignalWhileTheOutputIsWritten) {
  WriteFile(dir_.File("in.z80"), RawTileSource(1 << 21));
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(strsignal(ending.signal_number));
    bool stopped_in_time = false;
    // A busy machine may let the run finish before it stops: then again.
    for (int attempt = 0; attempt < 3 && !stopped_in_time; ++attempt) {
      Snapshot before = TakeSnapshot(dir_.path().string());
      int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, dir_.path().c_str(), IN_MODIFY), 0);
      ToolRun run(kCompress, {"in.z80", "out.z80"}, dir_.path().string(), NoCoreFile);
      run.Keys("\r\r");
      run.CloseKeys();
      std::string modified;
      while (modified.empty() || before.count(modified)) {
        alignas(inotify_event) char events[4096];
        ssize_t got = read(watch, events, sizeof events);
        ASSERT_GT(got, 0);
        for (char* p = events; p < events + got;) {
          auto* event = reinterpret_cast<inotify_event*>(p);
          if (event->len > 0) modified = event->name;
          if (!before.count(modified)) break;
          p += sizeof(inotify_event) + event->len;
        }
      }
      kill(run.Pid(), SIGSTOP);
      close(watch);
      struct stat st;
      if (stat(dir_.File(modified).c_str(), &st) != 0) {  // already moved into place
        kill(run.Pid(), SIGCONT);
        run.Finish();
        WriteFile(dir_.File("out.z80"), "the old content\r\n");
        continue;
      }
      stopped_in_time = true;
      kill(run.Pid(), ending.signal_number);
      kill(run.Pid(), SIGCONT);
      EXPECT_EQ(run.Finish(), ending.status);
      EXPECT_EQ(TakeSnapshot(dir_.path().string()), before);
    }
    EXPECT_TRUE(stopped_in_time) << "the output was finished before the tool stopped, every time";
  }
}

// On a terminal: the signal gives back the terminal's modes and its cursor.
TEST_F(SignalTest, SignalAtThePromptRestoresTheTerminal) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(strsignal(ending.signal_number));
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(master);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      NoCoreFile();
      execl(kCompress, kCompress, "in.z80", "out.z80", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string screen;
    for (int i = 0; i < 400 && screen.find("Input File:") == std::string::npos; ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buffer[1024];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) screen.append(buffer, static_cast<size_t>(got));
      }
    }
    ASSERT_NE(screen.find("Input File:"), std::string::npos);
    // The keys are taken raw once the field waits for the first of them.
    termios during;
    for (int i = 0; i < 400; ++i) {
      ASSERT_EQ(tcgetattr(slave, &during), 0);
      if ((during.c_lflag & ECHO) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << "keys are taken raw at the prompt";
    const size_t shown_so_far = screen.size();
    kill(pid, ending.signal_number);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) break;
      char buffer[1024];
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      screen.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : 256 + WTERMSIG(raw), ending.status);
    termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_NE(screen.find("\x1b[?25h", shown_so_far), std::string::npos) << "the cursor is shown again";
    EXPECT_FALSE(std::filesystem::exists(dir_.File("in.z80"))) << "no file was opened yet";
    close(master);
    close(slave);
  }
}

}  // namespace
}  // namespace quillo::failures
