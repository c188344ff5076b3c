// The real compress binary in a real terminal: a tmux pane of 80x25 on a
// private server, keys sent as a user types them, the screen read back.
// Every check polls until the screen (and cursor) is as expected, so a busy
// machine only makes the tests slower.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"
#include "testing/temp_dir.h"

namespace quillo::e2e {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

constexpr auto kScreenTimeout = std::chrono::seconds(10);

// Runs a program with `args` and returns its standard output; "" when it
// cannot be started.
std::string Capture(const std::vector<std::string>& args, int* status = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

bool TmuxInstalled() {
  int status = -1;
  Capture({"tmux", "-V"}, &status);
  return status == 0;
}

using Screen = std::vector<std::string>;  // 25 rows, trailing spaces dropped

struct Cursor {
  bool visible;
  int column;  // from 1, as the tool counts
  int row;
  bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cursor& c) {
  return out << (c.visible ? "visible" : "hidden") << " at row " << c.row << ", column " << c.column;
}

// The pane runs compress under a small shell that notes the terminal mode
// before and after and the exit status, then stays, so that the last screen
// can still be read.
// `lines` numbered lines are printed first, to start the tool lower down.
const char kPaneScript[] =
    "ctl=$1; lines=$2; shift 2; seq 1 \"$lines\"; trap : INT; stty -g > \"$ctl/before\"; \"$@\"; echo $? > \"$ctl/status.new\"; "
    "stty -g > \"$ctl/after\"; stty -a > \"$ctl/after-all\"; mv \"$ctl/status.new\" \"$ctl/status\"; "
    "exec sleep 3600";

class TmuxPane {
 public:
  TmuxPane(const std::filesystem::path& work_dir, const std::vector<std::string>& compress_args, int lines_before = 0) {
    std::vector<std::string> command = {"new-session", "-d", "-x", "80", "-y", "25", "-c", work_dir.string(),
                                        "--", "sh", "-c", kPaneScript, "sh", control_.path().string(),
                                        std::to_string(lines_before), kCompressBinary};
    command.insert(command.end(), compress_args.begin(), compress_args.end());
    Tmux(command);
  }
  ~TmuxPane() { Tmux({"kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Key names as tmux knows them ("Enter", "BSpace", "Up", "F1", "C-c").
  void Keys(const std::vector<std::string>& names) {
    std::vector<std::string> command = {"send-keys"};
    command.insert(command.end(), names.begin(), names.end());
    Tmux(command);
  }
  // Text typed character by character, UTF-8 as a terminal sends it.
  void Type(const std::string& text) { Tmux({"send-keys", "-l", text}); }

  Screen CaptureScreen() {
    std::istringstream lines(Tmux({"capture-pane", "-p"}));
    Screen screen;
    for (std::string line; std::getline(lines, line);) screen.push_back(line);
    screen.resize(25);
    return screen;
  }

  Cursor CursorNow() {
    std::istringstream in(Tmux({"display-message", "-p", "#{cursor_flag} #{cursor_x} #{cursor_y}"}));
    int flag = -1, x = -1, y = -1;
    in >> flag >> x >> y;
    return {flag == 1, x + 1, y + 1};
  }

  // Polls until the screen and cursor are as expected, or the timeout; then
  // the caller compares what was last seen, so a failure shows the screen.
  void Await(const Screen& screen, const Cursor& cursor, Screen* seen_screen, Cursor* seen_cursor) {
    const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
    for (;;) {
      *seen_screen = CaptureScreen();
      *seen_cursor = CursorNow();
      if ((*seen_screen == screen && *seen_cursor == cursor) || std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The exit status of compress, once it has ended; -1 on timeout. With
  // `keys`, they are sent again every half second while it runs.
  int AwaitStatus(const std::vector<std::string>& keys = {}) {
    const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
    for (int polls = 0; !std::filesystem::exists(control_.File("status")); ++polls) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      if (!keys.empty() && polls % 25 == 0) Keys(keys);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::atoi(ReadFile(control_.File("status")).c_str());
  }
  std::string ModeBefore() const { return ReadFile(control_.File("before")); }
  std::string ModeAfter() const { return ReadFile(control_.File("after")); }
  std::string ModeAfterInWords() const { return ReadFile(control_.File("after-all")); }

 private:
  std::string Tmux(const std::vector<std::string>& args) {
    // A server of its own, its socket in the test's folder: nothing is
    // shared with other tests or left behind.
    std::vector<std::string> command = {"tmux", "-u", "-S", control_.File("tmux"), "-f", "/dev/null"};
    command.insert(command.end(), args.begin(), args.end());
    return quillo::e2e::Capture(command);
  }

  ScopedTempDir control_;
};

// A macro, so that a failure names the line of the step that failed.
#define EXPECT_SCREEN(pane, screen, cursor)                      \
  do {                                                           \
    Screen seen_screen_;                                         \
    Cursor seen_cursor_{};                                       \
    (pane).Await(screen, cursor, &seen_screen_, &seen_cursor_); \
    EXPECT_EQ(seen_screen_, screen);                             \
    EXPECT_EQ(seen_cursor_, cursor);                             \
  } while (0)

std::string DbRows(const char* row, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += std::string("\t.db %") + row + "\r\n";
  return s;
}

const std::string kTwoTiles = DbRows("00000000", 8) + DbRows("00011000", 8);

// The screen as compress draws it from the top of a fresh pane: the banner,
// then the input field on row 6 with its hint on row 7.
Screen StartScreen(const std::string& input_default) {
  Screen s(25);
  s[2] = "'Quillo' Compression, by Tavik Brenn.";
  s[3] = "Compressor Programmed by Pemrix";
  s[5] = "Input File:________.Z80";
  s[6] = "     (\"" + input_default + "\" if no file specified)";
  return s;
}

// Words of `stty -a`, to see that a setting is on ("echo") and not off ("-echo").
std::set<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  }

  // After every end: the cursor shown again, the terminal's mode as found.
  static void ExpectTerminalRestored(TmuxPane& pane) {
    EXPECT_TRUE(pane.CursorNow().visible);
    EXPECT_FALSE(pane.ModeBefore().empty());
    EXPECT_EQ(pane.ModeAfter(), pane.ModeBefore());
    const std::set<std::string> words = Words(pane.ModeAfterInWords());
    for (const char* setting : {"echo", "icanon", "isig", "icrnl"}) EXPECT_TRUE(words.count(setting)) << setting;
  }

  ScopedTempDir dir_;
};

TEST_F(TerminalTest, ScreensFromStartToReport) {
  WriteFile(dir_.File("tiles.z80"), kTwoTiles);
  TmuxPane pane(dir_.path(), {"tiles.z80", "out.z80"});
  Screen screen = StartScreen("TILES.Z80 ");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));

  pane.Type("tilx");
  screen[5] = "Input File:tilx____.Z80";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 16, 6}));

  pane.Keys({"BSpace"});  // the terminal's erase character, DEL
  screen[5] = "Input File:til_____.Z80";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 15, 6}));

  pane.Type("es");
  screen[5] = "Input File:tiles___.Z80";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 17, 6}));

  // The question stands in columns 26 to 39 of the field row; the cursor is
  // hidden at the start of the hint row while it waits.
  pane.Keys({"Escape"});
  screen[5] = "Input File:tiles___.Z80  Abort program?";
  EXPECT_SCREEN(pane, screen, (Cursor{false, 1, 7}));

  // N: back after the typed characters, the question stays.
  pane.Type("n");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 17, 6}));

  pane.Keys({"Enter"});
  screen[8] = "Output File:________.Z80";
  screen[9] = "     (\"OUT.Z80\" if no file specified)";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 13, 9}));

  pane.Keys({"Enter"});
  screen[11] = " 2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)";
  screen[13] = "Compression Details:";
  screen[14] = " 0 uncompressable tiles.";
  screen[15] = " 1            0-sim tiles,";
  screen[16] = " 1            1-sim tiles,";
  screen[17] = " 0            2-sim tiles,";
  screen[18] = " 0            4-sim tiles.";
  EXPECT_EQ(pane.AwaitStatus(), 0);
  // The cursor is left right after the report and shown again.
  EXPECT_SCREEN(pane, screen, (Cursor{true, 27, 19}));
  ExpectTerminalRestored(pane);
  EXPECT_EQ(ReadFile(dir_.File("out.z80")),
            ";compressed with Quillo Compress\r\n"
            "; 2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)\r\n"
            " .db %01010101\r\n .db %01010101\r\n .db %01010001\r\n"
            " .db %10001111\r\n .db %11111111\r\n .db %11110000\r\n");
  EXPECT_EQ(FolderNames(dir_.path()), (std::set<std::string>{"tiles.z80", "out.z80"}));
}

// Started on the last row of a full terminal, the tool draws relative to
// where it began: the terminal scrolls under it and every screen still
// lands in place.
TEST_F(TerminalTest, StartedOnTheLastRowTheScreensScrollIntoPlace) {
  WriteFile(dir_.File("tiles.z80"), kTwoTiles);
  TmuxPane pane(dir_.path(), {"tiles.z80", "out.z80"}, 30);
  Screen screen;
  for (int n = 13; n <= 30; ++n) screen.push_back(std::to_string(n));
  Screen start = StartScreen("TILES.Z80 ");
  screen.insert(screen.end(), start.begin(), start.begin() + 7);
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 24}));

  pane.Type("tiles");
  pane.Keys({"Escape"});
  screen[23] = "Input File:tiles___.Z80  Abort program?";
  EXPECT_SCREEN(pane, screen, (Cursor{false, 1, 25}));
  pane.Type("n");
  pane.Keys({"Enter", "Enter"});
  EXPECT_EQ(pane.AwaitStatus(), 0);
  // The run has used 19 rows from the start's row: 18 lines have scrolled.
  const Screen end = {"25", "26", "27", "28", "29", "30", "", "",
                      "'Quillo' Compression, by Tavik Brenn.",
                      "Compressor Programmed by Pemrix",
                      "",
                      "Input File:tiles___.Z80  Abort program?",
                      "     (\"TILES.Z80 \" if no file specified)",
                      "",
                      "Output File:________.Z80",
                      "     (\"OUT.Z80\" if no file specified)",
                      "",
                      " 2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)",
                      "",
                      "Compression Details:",
                      " 0 uncompressable tiles.",
                      " 1            0-sim tiles,",
                      " 1            1-sim tiles,",
                      " 0            2-sim tiles,",
                      " 0            4-sim tiles."};
  EXPECT_SCREEN(pane, end, (Cursor{true, 27, 25}));
  ExpectTerminalRestored(pane);
}

TEST_F(TerminalTest, AbortWithYesEndsAtOnceAndRestoresTheTerminal) {
  WriteFile(dir_.File("tiles.z80"), kTwoTiles);
  TmuxPane pane(dir_.path(), {"tiles.z80", "out.z80"});
  Screen screen = StartScreen("TILES.Z80 ");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));
  pane.Keys({"Escape"});
  screen[5] = "Input File:________.Z80  Abort program?";
  EXPECT_SCREEN(pane, screen, (Cursor{false, 1, 7}));
  pane.Type("Y");
  EXPECT_EQ(pane.AwaitStatus(), 0);
  EXPECT_SCREEN(pane, screen, (Cursor{true, 1, 8}));
  ExpectTerminalRestored(pane);
  EXPECT_EQ(FolderNames(dir_.path()), std::set<std::string>{"tiles.z80"});
}

TEST_F(TerminalTest, CtrlCInTheFieldEndsWithStatus130AndNoFile) {
  TmuxPane pane(dir_.path(), {"tiles.z80", "out.z80"});
  Screen screen = StartScreen("TILES.Z80 ");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));
  pane.Type("ab");
  screen[5] = "Input File:ab______.Z80";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 14, 6}));
  pane.Keys({"C-c"});
  EXPECT_EQ(pane.AwaitStatus(), 130);
  ExpectTerminalRestored(pane);
  EXPECT_TRUE(FolderNames(dir_.path()).empty());
}

TEST_F(TerminalTest, CursorAndFunctionKeysDoNothingInTheField) {
  TmuxPane pane(dir_.path(), {});
  Screen screen = StartScreen("Input.z80");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));
  pane.Type("a");
  pane.Keys({"Up", "Down", "Left", "Right", "Home", "End", "PageUp", "DC", "IC", "F1", "F4", "F5", "F12", "S-Up"});
  pane.Type("b");
  screen[5] = "Input File:ab______.Z80";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 14, 6}));
  // Backspace past the start changes nothing either.
  pane.Keys({"BSpace", "BSpace", "BSpace"});
  pane.Type("c");
  screen[5] = "Input File:c_______.Z80";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 13, 6}));
}

TEST_F(TerminalTest, Utf8CharacterOfTheCodePageIsShownAndNamesTheFile) {
  const std::string input = "c\xC3\xA9\xC3\x9F.Z80";
  WriteFile((dir_.path() / input).string(), "x");
  TmuxPane pane(dir_.path(), {"tiles.z80", "out.z80"});
  Screen screen = StartScreen("TILES.Z80 ");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));
  // The euro sign has no place in the code page: a key without a code.
  pane.Type("c\xC3\xA9\xE2\x82\xAC\xC3\x9F");  // c, e acute, euro sign, sharp s
  screen[5] = "Input File:c\xC3\xA9\xC3\x9F_____.Z80";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 15, 6}));
  pane.Keys({"Enter", "Enter"});
  EXPECT_EQ(pane.AwaitStatus(), 0);
  // The input was found under the name as it was typed.
  EXPECT_EQ(FolderNames(dir_.path()), (std::set<std::string>{input, "out.z80"}));
  ExpectTerminalRestored(pane);
}

TEST_F(TerminalTest, FailureReportWaitsForAKeyThenRestoresTheTerminal) {
  TmuxPane pane(dir_.path(), {});
  Screen screen = StartScreen("Input.z80");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));
  pane.Type("a*b");
  pane.Keys({"Enter", "Enter"});
  screen[5] = "Input File:a*b_____.Z80";
  screen[8] = "Output File:________.Z80";
  screen[9] = "     (\"Output.z80\" if no file specified)";
  screen[12] = "Bad file name in module COMPRESS at address 0010:0000";
  screen[14] = "Hit any key to return to system";
  EXPECT_SCREEN(pane, screen, (Cursor{false, 32, 15}));
  // Keys typed in the moment after the report is shown are dropped, so the
  // key is repeated until the tool has taken one.
  EXPECT_EQ(pane.AwaitStatus({"x"}), 1);
  ExpectTerminalRestored(pane);
  EXPECT_TRUE(FolderNames(dir_.path()).empty());
}

}  // namespace
}  // namespace quillo::e2e
