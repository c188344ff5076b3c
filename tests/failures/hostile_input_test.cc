// Inputs no tile source should be, given to the built tools: the rows in
// them are found exactly as in a plain source, whatever surrounds them,
// however large the file, whatever it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/failures/tools.h"

namespace quillo::failures {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Sixteen rows: a 0-sim tile and a 2-sim tile.
const std::vector<uint8_t> kRows = {0x00, 0xFF, 0x00, 0x3C, 0x3C, 0x00, 0xFF, 0x00,
                                    0x81, 0x42, 0x81, 0x42, 0x24, 0x81, 0x42, 0x00};

std::string Digits(uint8_t row) { return testing::TextOfRow(row); }

// Each row as "%dddddddd" with `between` after it.
std::string Rows(const std::vector<uint8_t>& rows, std::string_view between) {
  std::string text;
  for (uint8_t row : rows) text += "%" + Digits(row) + std::string(between);
  return text;
}

// What compress writes for the input file `name` in `dir`.
std::string CompressIn(const std::string& dir, const std::string& name) {
  Result result = RunProcess({.program = kCompress, .args = {name, "out.z80"}, .dir = dir, .keys = "\r\r"});
  EXPECT_EQ(result.status, 0) << result.output;
  return ReadFile(dir + "/out.z80");
}

// What compress writes for a plain file holding `source`.
std::string CompressedForm(std::string_view source) {
  ScopedTempDir dir;
  WriteFile(dir.File("in.z80"), source);
  return CompressIn(dir.path().string(), "in.z80");
}

TEST(HostileInputTest, BytesAroundTheRowsChangeNothing) {
  const std::string expected = CompressedForm(SourceRows(kRows));
  const std::string nul(1, '\0');
  struct Case {
    std::string what;
    std::string source;
  };
  const Case cases[] = {
      {"NUL bytes between rows", nul + Rows(kRows, nul + nul)},
      {"NUL bytes in rejected candidates", Rows(kRows, "\r\n%0000" + nul + "000 %" + nul + "1111111 ")},
      {"CR-only line ends", Rows(kRows, "\r")},
      {"no line ends, one byte between rows", Rows(kRows, ",")},
      {"bytes above 127", "\xff\xfe% " + Rows(kRows, "\x80\xff")},
      {"a lone % at the very end", Rows(kRows, "\n") + "%"},
      {"a candidate cut by the end", Rows(kRows, "\n") + "%0000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompressedForm(c.source), expected) << c.what;
  }
}

// A run of "%" is examined at every other byte: after an odd number of them
// the digits belong to the last one, after an even number to none.
TEST(HostileInputTest, AFileOfPercentSigns) {
  const size_t odd = (1 << 20) + 1;  // across the scan's block edge
  const std::vector<uint8_t> tile(kRows.begin(), kRows.begin() + 8);
  const std::vector<uint8_t> rest(kRows.begin() + 1, kRows.begin() + 8);
  const std::string none = CompressedForm("");
  EXPECT_EQ(CompressedForm(std::string(3 << 20, '%')), none);
  EXPECT_EQ(CompressedForm(std::string(odd, '%') + Digits(kRows[0]) + "\r\n" + SourceRows(rest)),
            CompressedForm(SourceRows(tile)));
  EXPECT_EQ(CompressedForm(std::string(odd + 1, '%') + Digits(kRows[0]) + "\r\n" + SourceRows(rest)), none);
}

// Positions past 32 bits: a sparse file of 4 GiB, the first row's digits
// straddling byte 2^32.
TEST(HostileInputTest, RowsBeyondFourGibibytes) {
  ScopedTempDir dir;
  const std::string rows = Rows(kRows, "\r\n");
  const off_t start = (off_t{1} << 32) - 4;
  {
    int fd = open(dir.File("big.z80").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, start), 0);
    ASSERT_EQ(pwrite(fd, rows.data(), rows.size(), start), static_cast<ssize_t>(rows.size()));
    close(fd);
  }
  EXPECT_EQ(CompressIn(dir.path().string(), "big.z80"), CompressedForm(rows));
}

// The input is written while a tool reads it: its reads from a place in it
// on are held, or (compress, which reads its pieces side by side) those
// before the place, once a piece after it is read. The file is then
// replaced as `cp` replaces it (cut to nothing, written anew), grown or cut,
// and the reads go on. Whatever was read, old and new mixed, the run fails
// with nothing written.
TEST(HostileInputTest, AnInputWrittenWhileReadFailsTheRun) {
  std::vector<uint8_t> many(300000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i * 7 + i / 8);
  std::vector<uint8_t> others(many.size());
  for (size_t i = 0; i < others.size(); ++i) others[i] = static_cast<uint8_t>(i * 13 + 5);
  const std::string rows = SourceRows(many);
  const std::string binary(many.begin(), many.end());
  const std::string packed = CompressedForm(rows);
  cpu_set_t usable;
  const bool side_by_side = sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 1;

  enum class Change { kRewritten, kGrown, kCut };
  struct Case {
    const char* binary;
    std::string name;
    std::string content;
    std::string rewritten;  // the same layout, other rows
    Reported reported;      // quillo: only the line on standard error
    std::string keys = {};
    std::vector<std::string> args = {};  // else the input's name and out.z80
    bool before_the_place = false;
    bool on_standard_input = false;  // `quillo pack - < in.z80`
  };
  const auto changed = [](std::string_view name,
                          Reported (*tool)(std::string_view, std::string_view, std::string_view)) {
    return tool("Input changed while read", "0011:0000", name);
  };
  const Reported quillo_changed = {"", "quillo: in.z80: Input changed while read\n"};
  std::vector<Case> cases = {
      {kCompress, "in.z80", rows, SourceRows(others), changed("in.z80", Compress), "\r\r"},
      {kTalven, "in.bin", binary, std::string(others.begin(), others.end()), changed("in.bin", Talven)},
      {kDecompress, "in.cmp", packed, packed, changed("in.cmp", Decompress)},
      {kQuillo, "in.z80", rows, SourceRows(others), quillo_changed, "", {"pack", "-o", "out.z80", "in.z80"}},
      {kQuillo,
       "in.z80",
       rows,
       SourceRows(others),
       {"", "quillo: standard input: Input changed while read\n"},
       "",
       {"pack", "-o", "out.z80", "-"},
       false,
       true},
  };
  // A picture, rewritten as the same picture: only its times tell.
  {
    ScopedTempDir made;
    WriteFile(made.File("in.bin"), binary);
    ASSERT_EQ(RunProcess({.program = kQuillo, .args = {"png", "-o", "in.png", "in.bin"}, .dir = made.path()})
                  .status,
              0);
    const std::string png = ReadFile(made.File("in.png"));
    cases.push_back({kQuillo,
                     "in.png",
                     png,
                     png,
                     {"", "quillo: in.png: Input changed while read\n"},
                     "",
                     {"source", "-o", "out.z80", "in.png"}});
  }
  // The later pieces read old, the first one new: only where there are
  // two threads to read them (quillo reads the start first to tell the
  // input's form, so only compress).
  if (side_by_side) {
    cases.push_back(cases[0]);
    cases.back().before_the_place = true;
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  for (const Case& c : cases) {
    for (Change change : {Change::kRewritten, Change::kGrown, Change::kCut}) {
      SCOPED_TRACE(std::string(c.binary) + " " + c.name +
                   (c.before_the_place ? ", reads before the place held" : "") +
                   (change == Change::kRewritten ? ", rewritten"
                    : change == Change::kGrown   ? ", grown"
                                                 : ", cut"));
      ScopedTempDir dir, gate;
      const std::string path = dir.File(c.name);
      WriteFile(path, c.content);
      const int64_t place = c.before_the_place ? 1 : static_cast<int64_t>(c.content.size()) / 4;
      Process run({.program = c.binary,
                   .args = c.args.empty() ? std::vector<std::string>{c.name, "out.z80"} : c.args,
                   .dir = dir.path(),
                   .keys = c.keys,
                   .env = {{"LD_PRELOAD", Preloadable(QUILLO_HOLD_READ_LIBRARY, gate)},
                           {"QUILLO_HOLD_READ", gate.path().string()},
                           {"QUILLO_HOLD_READ_FILE", path},
                           {c.before_the_place ? "QUILLO_HOLD_READ_BELOW" : "QUILLO_HOLD_READ_FROM",
                            std::to_string(place)},
                           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}},
                   .in_child = [&] {
                     if (!c.on_standard_input) return;
                     const int fd = open(path.c_str(), O_RDONLY);
                     if (fd < 0 || dup2(fd, 0) < 0) _exit(125);
                   }});
      ASSERT_TRUE(AwaitFile(gate.File("held")));
      switch (change) {
        case Change::kRewritten: WriteFile(path, c.rewritten); break;
        case Change::kGrown:
          std::ofstream(path, std::ios::binary | std::ios::app) << c.content.substr(0, 4096);
          break;
        case Change::kCut:
          ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.content.size() / 2)), 0);
          break;
      }
      WriteFile(gate.File("go"), "");
      const Result result = run.Wait();
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(Report(result.output), c.reported.report);
      EXPECT_EQ(result.errors, c.reported.error_line);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing written";
    }
  }
}

// A FIFO is read to its end, in whatever pieces it delivers; both tools
// write what they write for a file of the same bytes.
TEST(HostileInputTest, AFifoIsReadToItsEnd) {
  const std::string binary_tiles =
      std::string("\x18\x3c\x7e\xff\xff\x7e\x3c\x18\x00\x81\x42\x24\x18\x24\x42", 15);
  struct Case {
    const char* binary;
    std::string keys;
    std::string data;
  };
  const Case cases[] = {
      {kCompress, "\r\r", SourceRows(kRows)},
      {kTalven, "", binary_tiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binary);
    ScopedTempDir plain, piped;
    WriteFile(plain.File("in.src"), c.data);
    ASSERT_EQ(
        RunProcess({.program = c.binary, .args = {"in.src", "out.z80"}, .dir = plain.path(), .keys = c.keys})
            .status,
        0);
    ASSERT_EQ(mkfifo(piped.File("in.src").c_str(), 0644), 0);
    Process run({.program = c.binary, .args = {"in.src", "out.z80"}, .dir = piped.path(), .keys = c.keys});
    int fifo = open(piped.File("in.src").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    // Pieces of five bytes with pauses: rows and tiles arrive split.
    for (size_t at = 0; at < c.data.size(); at += 5) {
      std::string_view piece = std::string_view(c.data).substr(at, 5);
      ASSERT_EQ(write(fifo, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fifo);
    EXPECT_EQ(run.Wait().status, 0);
    EXPECT_EQ(ReadFile(piped.File("out.z80")), ReadFile(plain.File("out.z80")));
    EXPECT_EQ(TakeSnapshot(piped.path().string()).size(), 2u) << "the FIFO and the output";
  }
}

// A terminal as the input is read like a FIFO: the lines typed, up to the
// end-of-file key (Ctrl-D) at the start of a line.
TEST(HostileInputTest, ATerminalIsReadToItsEnd) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string typed = SourceRows(kRows, "\n");
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_EQ(write(master, "\x04", 1), 1);
  ScopedTempDir dir;
  Result result = RunProcess(
      {.program = kCompress, .args = {ptsname(master), "out.z80"}, .dir = dir.path(), .keys = "\r\r"});
  close(master);
  close(slave);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(ReadFile(dir.File("out.z80")), CompressedForm(typed));
}

// Defaults from a command line of thousands of characters: the hint fills
// the screen, and the field still takes the names typed.
TEST(HostileInputTest, DefaultNamesLongerThanTheScreen) {
  ScopedTempDir dir;
  WriteFile(dir.File("in.z80"), SourceRows(kRows));
  const std::string long_name(2100, 'A');
  Result result = RunProcess(
      {.program = kCompress, .args = {long_name, long_name}, .dir = dir.path(), .keys = "in\rout\r"});
  EXPECT_EQ(result.status, 0) << Report(result.output);
  EXPECT_EQ(ReadFile(dir.File("out.Z80")), CompressedForm(SourceRows(kRows)));
}

}  // namespace
}  // namespace quillo::failures
