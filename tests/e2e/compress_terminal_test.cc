// The real compress binary in a real terminal: a tmux pane of 80x25 on a
// private server, keys sent as a user types them, the screen read back.
// Every check polls until the screen (and cursor) is as expected, so a busy
// machine only makes the tests slower.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/compress_transcripts.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo::e2e {
namespace {

using testing::BothFields;
using testing::kTwoTiles;
using testing::kTwoTilesPacked;
using testing::kTwoTilesReport;

using testing::FolderNames;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

const char kCompressBinary[] = QUILLO_COMPRESS_BINARY;

// How long a screen may take to show what a step expects.
constexpr auto kScreenTimeout = std::chrono::seconds(10);

bool TmuxInstalled() { return testing::RunProcess({.program = "tmux", .args = {"-V"}}).status == 0; }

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
// before and after and the exit status, writes a prompt "$ " where a shell's
// would go, then stays, so that the last screen can still be read. It has
// job control: a run stopped with Ctrl-Z waits (its terminal mode noted in
// "stopped") until the test asks for `fg` by creating "go", then "$ fg" is
// shown and it goes on.
// `lines` numbered lines are printed first, to start the tool lower down;
// with `out`, the tool's standard output goes to that file.
const char kPaneScript[] =
    "ctl=$1; lines=$2; out=$3; shift 3; seq 1 \"$lines\"; set -m; trap : INT; stty -g > \"$ctl/before\"; "
    "if [ -n \"$out\" ]; then \"$@\" > \"$out\"; else \"$@\"; fi; s=$?; "
    "while [ $s = 148 ]; do stty -g > \"$ctl/stopped.new\"; mv \"$ctl/stopped.new\" \"$ctl/stopped\"; "
    "while [ ! -e \"$ctl/go\" ]; do sleep 0.02; done; rm \"$ctl/go\" \"$ctl/stopped\"; echo '$ fg'; fg > "
    "/dev/null; s=$?; done; "
    "stty -g > \"$ctl/after\"; stty -a > \"$ctl/after-all\"; printf '$ '; echo $s > \"$ctl/status.new\"; "
    "mv \"$ctl/status.new\" \"$ctl/status\"; exec sleep 3600";

// The line the pane shows where a user would have typed `fg` (the shell's
// own words about the job, which differ between shells, go elsewhere).
const char kFgLine[] = "$ fg";

struct PaneSetup {
  int lines_before = 0;
  int width = 80;
  std::string stdout_file;       // in the work folder; empty: the terminal
  std::vector<std::string> env;  // NAME=value for the tool
};

class TmuxPane {
 public:
  TmuxPane(const std::filesystem::path& work_dir, const std::vector<std::string>& compress_args,
           const PaneSetup& setup = {}) {
    std::vector<std::string> command = {"new-session",
                                        "-d",
                                        "-x",
                                        std::to_string(setup.width),
                                        "-y",
                                        "25",
                                        "-c",
                                        work_dir.string(),
                                        "--",
                                        "sh",
                                        "-c",
                                        kPaneScript,
                                        "sh",
                                        control_.path().string(),
                                        std::to_string(setup.lines_before),
                                        setup.stdout_file,
                                        "env"};
    command.insert(command.end(), setup.env.begin(), setup.env.end());
    command.push_back(kCompressBinary);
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
      if ((*seen_screen == screen && *seen_cursor == cursor) || std::chrono::steady_clock::now() > deadline)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The exit status of compress, once it has ended; -1 on timeout. With
  // `keys`, they are sent again every half second while it runs.
  int AwaitStatus(const std::vector<std::string>& keys = {}) {
    const auto deadline = std::chrono::steady_clock::now() + testing::kProcessTimeout;
    for (int polls = 0; !std::filesystem::exists(control_.File("status")); ++polls) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      if (!keys.empty() && polls % 25 == 0) Keys(keys);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::atoi(ReadFile(control_.File("status")).c_str());
  }

  // After Ctrl-Z: the terminal mode while the run is stopped, "" when it
  // did not stop in time.
  std::string AwaitStopped() {
    const auto deadline = std::chrono::steady_clock::now() + testing::kProcessTimeout;
    while (!std::filesystem::exists(control_.File("stopped"))) {
      if (std::chrono::steady_clock::now() > deadline) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ReadFile(control_.File("stopped"));
  }
  // The shell's `fg`.
  void Resume() { WriteFile(control_.File("go"), ""); }

  std::string ModeBefore() const { return ReadFile(control_.File("before")); }
  std::string ModeAfter() const { return ReadFile(control_.File("after")); }
  std::string ModeAfterInWords() const { return ReadFile(control_.File("after-all")); }

 private:
  std::string Tmux(const std::vector<std::string>& args) {
    // A server of its own, its socket in the test's folder: nothing is
    // shared with other tests or left behind.
    std::vector<std::string> command = {"-u", "-S", control_.File("tmux"), "-f", "/dev/null"};
    command.insert(command.end(), args.begin(), args.end());
    return testing::RunProcess({.program = "tmux", .args = command}).output;
  }

  ScopedTempDir control_;
};

// A macro, so that a failure names the line of the step that failed.
#define EXPECT_SCREEN(pane, screen, cursor)                     \
  do {                                                          \
    Screen seen_screen_;                                        \
    Cursor seen_cursor_{};                                      \
    (pane).Await(screen, cursor, &seen_screen_, &seen_cursor_); \
    EXPECT_EQ(seen_screen_, screen);                            \
    EXPECT_EQ(seen_cursor_, cursor);                            \
  } while (0)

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
    for (const char* setting : {"echo", "icanon", "isig", "icrnl"})
      EXPECT_TRUE(words.count(setting)) << setting;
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
  // The shell's prompt starts a fresh line below the report.
  screen[19] = "$";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 3, 20}));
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
  TmuxPane pane(dir_.path(), {"tiles.z80", "out.z80"}, {/*lines_before=*/30, 80, "", {}});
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
  // The run has used 19 rows from the start's row and the prompt one more:
  // 19 lines have scrolled.
  const Screen end = {"26",
                      "27",
                      "28",
                      "29",
                      "30",
                      "",
                      "",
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
                      " 0            4-sim tiles.",
                      "$"};
  EXPECT_SCREEN(pane, end, (Cursor{true, 3, 25}));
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
  screen[7] = "$";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 3, 8}));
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
  // The prompt comes below the hint, not on it.
  screen[7] = "$";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 3, 8}));
  ExpectTerminalRestored(pane);
  EXPECT_TRUE(FolderNames(dir_.path()).empty());
}

TEST_F(TerminalTest, CursorAndFunctionKeysDoNothingInTheField) {
  TmuxPane pane(dir_.path(), {});
  Screen screen = StartScreen("Input.z80");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));
  pane.Type("a");
  pane.Keys(
      {"Up", "Down", "Left", "Right", "Home", "End", "PageUp", "DC", "IC", "F1", "F4", "F5", "F12", "S-Up"});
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
  screen[15] = "$";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 3, 16}));
  ExpectTerminalRestored(pane);
  EXPECT_TRUE(FolderNames(dir_.path()).empty());
}

// The rows of a whole run from a fresh pane with the two-tile sample's
// defaults, the typed name `tiles` and the question left on the field row.
Screen FullRunRows(const std::string& field_row) {
  Screen rows = StartScreen("TILES.Z80 ");
  rows[5] = field_row;
  rows.resize(19);
  rows[8] = "Output File:________.Z80";
  rows[9] = "     (\"OUT.Z80\" if no file specified)";
  rows[11] = " 2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)";
  rows[13] = "Compression Details:";
  rows[14] = " 0 uncompressable tiles.";
  rows[15] = " 1            0-sim tiles,";
  rows[16] = " 1            1-sim tiles,";
  rows[17] = " 0            2-sim tiles,";
  rows[18] = " 0            4-sim tiles.";
  return rows;
}

// Ctrl-Z gives the terminal back below the screen; after `fg` the run takes
// it again, draws its screen anew below the shell's line and goes on where
// it was: in the field, then at the abort question.
TEST_F(TerminalTest, SuspendedInTheFieldAndAtTheQuestionGoesOnAfterFg) {
  WriteFile(dir_.File("tiles.z80"), kTwoTiles);
  TmuxPane pane(dir_.path(), {"tiles.z80", "out.z80"});
  Screen screen = StartScreen("TILES.Z80 ");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));
  pane.Type("ti");
  screen[5] = "Input File:ti______.Z80";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 14, 6}));

  pane.Keys({"C-z"});
  EXPECT_EQ(pane.AwaitStopped(), pane.ModeBefore()) << "the terminal's mode while stopped";
  EXPECT_SCREEN(pane, screen, (Cursor{true, 1, 8}));
  pane.Resume();
  Screen first(screen.begin(), screen.begin() + 7);
  screen[7] = kFgLine;
  std::copy(first.begin(), first.end(), screen.begin() + 8);
  EXPECT_SCREEN(pane, screen, (Cursor{true, 14, 14}));

  // Keys are raw again: Esc asks at once.
  pane.Keys({"Escape"});
  screen[13] = "Input File:ti______.Z80  Abort program?";
  EXPECT_SCREEN(pane, screen, (Cursor{false, 1, 15}));
  pane.Keys({"C-z"});
  EXPECT_EQ(pane.AwaitStopped(), pane.ModeBefore());
  EXPECT_SCREEN(pane, screen, (Cursor{true, 1, 16}));
  pane.Resume();
  screen[15] = kFgLine;
  std::copy(screen.begin() + 8, screen.begin() + 15, screen.begin() + 16);
  EXPECT_SCREEN(pane, screen, (Cursor{false, 1, 23}));

  pane.Type("n");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 14, 22}));
  pane.Type("les");
  pane.Keys({"Enter", "Enter"});
  EXPECT_EQ(pane.AwaitStatus(), 0);
  // The third drawing runs past the pane's foot: the last 25 lines show.
  Screen lines(screen.begin(), screen.begin() + 16);
  Screen run = FullRunRows("Input File:tiles___.Z80  Abort program?");
  lines.insert(lines.end(), run.begin(), run.end());
  lines.push_back("$");
  EXPECT_SCREEN(pane, Screen(lines.end() - 25, lines.end()), (Cursor{true, 3, 25}));
  ExpectTerminalRestored(pane);
  EXPECT_EQ(ReadFile(dir_.File("out.z80")), kTwoTilesPacked);
  EXPECT_EQ(FolderNames(dir_.path()), (std::set<std::string>{"tiles.z80", "out.z80"}));
}

// `compress > log` at a terminal: the screens are drawn on the terminal, the
// log gets the transcript as a pipe would.
TEST_F(TerminalTest, WithStandardOutputRedirectedTheScreensStayOnTheTerminal) {
  WriteFile(dir_.File("tiles.z80"), kTwoTiles);
  TmuxPane pane(dir_.path(), {"tiles.z80", "out.z80"}, {0, 80, /*stdout_file=*/"log", {}});
  Screen screen = StartScreen("TILES.Z80 ");
  EXPECT_SCREEN(pane, screen, (Cursor{true, 12, 6}));
  pane.Type("tiles");
  pane.Keys({"Enter", "Enter"});
  EXPECT_EQ(pane.AwaitStatus(), 0);
  Screen end = FullRunRows("Input File:tiles___.Z80");
  end.push_back("$");
  end.resize(25);
  EXPECT_SCREEN(pane, end, (Cursor{true, 3, 20}));
  ExpectTerminalRestored(pane);
  EXPECT_EQ(ReadFile(dir_.File("log")), BothFields("TILES.Z80 ", "OUT.Z80", "tiles") + kTwoTilesReport);
  EXPECT_EQ(ReadFile(dir_.File("out.z80")), kTwoTilesPacked);
}

// A terminal without cursor control, or narrower than the screen: each row
// is printed as a line once it has changed, and the name is typed on a line
// of its own, as the terminal echoes and edits it.
TEST_F(TerminalTest, PlainTerminalsGetTheScreenLineByLine) {
  struct Case {
    const char* name;
    PaneSetup setup;
    std::vector<std::string> first_lines;
  };
  const Case cases[] = {
      {"TERM=dumb", {0, 80, "", /*env=*/{"TERM=dumb"}}, {}},
      {"no TERM", {0, 80, "", {"-u", "TERM"}}, {}},
      {"60 columns", {0, /*width=*/60, "", {}}, {"The screen needs 80 columns; shown line by line."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFile(dir.File("tiles.z80"), kTwoTiles);
    TmuxPane pane(dir.path(), {"tiles.z80", "out.z80"}, c.setup);
    Screen screen = c.first_lines;
    Screen start = StartScreen("TILES.Z80 ");
    screen.insert(screen.end(), start.begin(), start.begin() + 7);
    const int typing_row = static_cast<int>(screen.size()) + 1;
    screen.resize(25);
    EXPECT_SCREEN(pane, screen, (Cursor{true, 1, typing_row}));
    pane.Type("tilez");
    pane.Keys({"BSpace"});
    pane.Type("s");
    pane.Keys({"Enter"});
    Screen lines(screen.begin(), screen.begin() + typing_row - 1);
    for (const char* line : {"tiles", "Input File:tiles___.Z80", "", "Output File:________.Z80",
                             "     (\"OUT.Z80\" if no file specified)"}) {
      lines.push_back(line);
    }
    screen = lines;
    screen.resize(25);
    EXPECT_SCREEN(pane, screen, (Cursor{true, 1, static_cast<int>(lines.size()) + 1}));
    pane.Keys({"Enter"});
    EXPECT_EQ(pane.AwaitStatus(), 0);
    Screen run = FullRunRows("");
    lines.push_back("");  // the echo of the Enter
    lines.insert(lines.end(), run.begin() + 10, run.end());
    lines.push_back("$");
    const int prompt_row = static_cast<int>(lines.size());
    lines.resize(25);
    EXPECT_SCREEN(pane, lines, (Cursor{true, 3, prompt_row}));
    ExpectTerminalRestored(pane);
    EXPECT_EQ(ReadFile(dir.File("out.z80")), kTwoTilesPacked);
  }
}

// What the tool writes, as it comes through a terminal (each LF becomes
// CR LF on the way).
std::string ThroughTerminal(std::string text) {
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
  return text;
}

// compress with TERM=dumb on a terminal of its own: each step waits for its
// text to be shown, then types its line; with `piped_keys`, the keys come
// from a pipe instead. Returns all the terminal got; the status in `status`.
std::string RunOnDumbTerminal(const std::filesystem::path& dir,
                              const std::vector<std::pair<std::string, std::string>>& steps,
                              const char* piped_keys, int* status) {
  testing::Process process({.program = kCompressBinary,
                            .args = {"tiles.z80", "out.z80"},
                            .dir = dir,
                            .keys = piped_keys ? piped_keys : "",
                            .keys_from = piped_keys ? testing::KeysFrom::kPipe : testing::KeysFrom::kTerminal,
                            .env = {{"TERM", "dumb"}},
                            .output_on_terminal = true,
                            .errors_on_terminal = true});
  for (const auto& [await, line] : steps) {
    if (!process.AwaitOutput(await)) break;
    process.Keys(line);
  }
  const testing::Result result = process.Wait();
  *status = result.status;
  return result.output;
}

// The bytes a dumb terminal gets: the rows as lines (all at the end when
// the keys are piped), the names as the terminal echoed them, and not one
// control sequence.
TEST(DumbTerminalTest, RowsAsLinesAndNoControlSequence) {
  const std::string start =
      "\r\n\r\n'Quillo' Compression, by Tavik Brenn.\r\nCompressor Programmed by Pemrix\r\n\r\n"
      "Input File:________.Z80\r\n     (\"TILES.Z80 \" if no file specified)\r\n";
  const std::string output_field = "Output File:________.Z80\r\n     (\"OUT.Z80\" if no file specified)\r\n";
  const std::string report = std::string("\r\n") + kTwoTilesReport + "\r\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;
    const char* piped_keys;
    std::string output;
  };
  const Case cases[] = {
      {"typed",
       {{ThroughTerminal(start), "tiles\n"}, {ThroughTerminal(output_field), "\n"}},
       nullptr,
       // The terminal echoed the name and each Enter.
       ThroughTerminal(start) + "tiles\r\n" +
           ThroughTerminal("Input File:tiles___.Z80\r\n\r\n" + output_field) + "\r\n" +
           ThroughTerminal(report)},
      {"piped, keys left over", {}, "\r\rxyz", ThroughTerminal(start + "\r\n" + output_field + report)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFile(dir.File("tiles.z80"), kTwoTiles);
    int status = -1;
    const std::string seen = RunOnDumbTerminal(dir.path(), c.steps, c.piped_keys, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, c.output);
    EXPECT_EQ(seen.find('\x1b'), std::string::npos);
    EXPECT_EQ(ReadFile(dir.File("out.z80")), kTwoTilesPacked);
  }
}

}  // namespace
}  // namespace quillo::e2e
