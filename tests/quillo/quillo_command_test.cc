// The built quillo as a script or a makefile runs it: files in and out,
// standard input and output, statuses, and what is left when it refuses.
// The same work through the three tools must give the same bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/compress_transcripts.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"
#include "tiles/tile_text.h"

namespace quillo::e2e {
namespace {

using testing::FolderNames;
using testing::ReadFile;
using testing::Result;
using testing::ScopedTempDir;
using testing::WriteFile;

// Runs the built programs as child processes and compares their status, both output streams and
// the files left behind with exact expected text. Input is put in a temporary folder by Write or
// copied there from the source tree, a run goes through Run or Quillo, and what it made is read
// back with Read. The program paths and the source tree come from macros set by the build. Several
// tests run more than one command in one folder, so what an earlier run left there decides whether
// a later one needs -f.
const char kQuillo[] = QUILLO_QUILLO_BINARY;
const char kCompress[] = QUILLO_COMPRESS_BINARY;
const char kTalven[] = QUILLO_TALVEN_BINARY;
const char kDecompress[] = QUILLO_DECOMPRESS_BINARY;
const std::filesystem::path kSourceDir = QUILLO_SOURCE_DIR;

// Gtest builds a new fixture for each test, so dir_ isn't shared between tests. The programs start
// with dir_ as their folder, which is why arguments use bare names such as tiles.z80 while the
// test reaches the same file through Path.
class QuilloCommandTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFile(Path(name), bytes); }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  // The text in keys becomes the program's standard input: key presses for compress, or a whole
  // source when quillo is given - as its input.
  Result Run(const char* program, const std::vector<std::string>& args, const std::string& keys = "") const {
    return testing::RunProcess({.program = program, .args = args, .dir = dir_.path(), .keys = keys});
  }
  Result Quillo(const std::vector<std::string>& args, const std::string& keys = "") const {
    return Run(kQuillo, args, keys);
  }

  ScopedTempDir dir_;
};

// Two tiles of 8 bytes are 16 bytes; packed into 6 they save 10, and 6 / 16 = 37.5% is shown as
// 38%. The statistics go to standard error, so they never mix with packed text on standard output,
// and -q silences them.
TEST_F(QuilloCommandTest, WritesAFileOrStandardOutputAndTellsTheStatistics) {
  Write("tiles.z80", testing::kTwoTiles);
  const Result to_file = Quillo({"pack", "tiles.z80", "-o", "packed.z80"});
  EXPECT_EQ(to_file.status, 0) << to_file.errors;
  EXPECT_EQ(Read("packed.z80"), testing::kTwoTilesPacked);
  EXPECT_EQ(to_file.output, "");
  EXPECT_EQ(to_file.errors,
            "2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)\n"
            "0 uncompressable, 1 0-sim, 1 1-sim, 0 2-sim, 0 4-sim tiles.\n");
  const Result piped = Quillo({"pack", "-q", "-"}, testing::kTwoTiles);
  EXPECT_EQ(piped.status, 0) << piped.errors;
  EXPECT_EQ(piped.output, testing::kTwoTilesPacked);
  EXPECT_EQ(piped.errors, "");
  EXPECT_EQ(FolderNames(dir_.path()), (std::set<std::string>{"tiles.z80", "packed.z80"}));
}

TEST_F(QuilloCommandTest, RefusalsLeaveEveryFileAsItWas) {
  Write("tiles.z80", testing::kTwoTiles);
  Write("taken.z80", "mine");
  std::filesystem::create_symlink("tiles.z80", Path("link.z80"));
  ASSERT_EQ(link(Path("tiles.z80").c_str(), Path("hard.z80").c_str()), 0);
  std::filesystem::create_symlink("taken.z80", Path("also-taken.z80"));
  struct Case {
    std::vector<std::string> args;
    // 1 when a file or its content stops the run, 2 when the command line itself is wrong;
    // messages of the second kind end with the hint to try --help.
    int status;
    std::string errors;
  };
  const Case cases[] = {
      {{"pack", "tiles.z80", "-o", "taken.z80"}, 1, "quillo: taken.z80: exists; -f replaces it\n"},
      {{"pack", "tiles.z80", "-f", "-o", "tiles.z80"},
       1,
       "quillo: tiles.z80: is the input; the output must be another file\n"},
      {{"pack", "-f", "link.z80", "-o", "tiles.z80"},
       1,
       "quillo: tiles.z80: is the input; the output must be another file\n"},
      {{"pack", "-f", "tiles.z80", "-o", "hard.z80"},
       1,
       "quillo: hard.z80: is the input; the output must be another file\n"},
      // Each of several outputs by the rules of -o: the first made refused
      // leaves the others unmade.
      {{"pack", "--syntax", "c", "tiles.z80", "-o", "new.c", "--header", "taken.z80"},
       1,
       "quillo: taken.z80: exists; -f replaces it\n"},
      {{"pack", "-f", "--syntax", "bin", "--index", "--index-out", "hard.z80", "tiles.z80", "-o", "new.bin"},
       1,
       "quillo: hard.z80: is the input; the output must be another file\n"},
      // Two names of one file, one output each.
      {{"pack", "-f", "--syntax", "c", "tiles.z80", "-o", "taken.z80", "--header", "also-taken.z80"},
       1,
       "quillo: also-taken.z80: is taken.z80 by another name; each output needs a file of its own\n"},
      {{"pack", "--syntax", "c", "tiles.z80", "-o", "new.c", "--header", "no/such/new.h"},
       1,
       "quillo: no/such/new.h: Path not found\n"},
      {{"pack", "missing.z80", "-o", "new.z80"}, 1, "quillo: missing.z80: File not found\n"},
      {{"pack", "no/such/folder.z80", "-o", "new.z80"}, 1, "quillo: no/such/folder.z80: Path not found\n"},
      {{"pack", "tiles.z80", "-o", "no/such/new.z80"}, 1, "quillo: no/such/new.z80: Path not found\n"},
      {{"pack", "tiles.z80", "-o", "."}, 1, "quillo: .: is a folder, not a file\n"},
      {{"pack", "tiles.z80", "-f", "-o", "."}, 1, "quillo: .: is a folder, not a file\n"},
      {{"bin", "taken.z80", "--from", "packed", "-o", "new.bin"},
       1,
       "quillo: taken.z80: line 1: not a packed source\n"},
      {{"pack", "--label", "1x", "tiles.z80"},
       2,
       "quillo: --label takes a name of letters, digits and _ that starts with a letter or _ (at most 64), "
       "not "
       "'1x'\nTry 'quillo --help' for more information.\n"},
      {{"pack", "--label", "a\x1b[2J", "tiles.z80"},
       2,
       "quillo: --label takes a name of letters, digits and _ that starts with a letter or _ (at most 64), "
       "not 'a\\x1B[2J'\nTry 'quillo --help' for more information.\n"},
      {{"pack"},
       2,
       "quillo: no input: name a file, or - for standard input\nTry 'quillo --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, since all cases share one folder. Names alone wouldn't show a file
    // that was overwritten, so the contents of taken.z80 and tiles.z80 are compared as well.
    const auto before = FolderNames(dir_.path());
    const Result run = Quillo(c.args);
    EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.errors, c.errors) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.output, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(FolderNames(dir_.path()), before) << ::testing::PrintToString(c.args);
    EXPECT_EQ(Read("taken.z80"), "mine");
    EXPECT_EQ(Read("tiles.z80"), testing::kTwoTiles);
  }
}

// A device, a FIFO or standard output by its name is written, not
// replaced: no -f is needed, as a compiler needs none for -o /dev/null.
TEST_F(QuilloCommandTest, WritesADeviceOrAPipeWithoutForce) {
  Write("tiles.z80", testing::kTwoTiles);
  ASSERT_EQ(mkfifo(Path("out.fifo").c_str(), 0644), 0);
  // The reading end is opened before quillo runs, because opening a FIFO for writing waits for a
  // reader; O_NONBLOCK keeps this open from waiting for a writer in turn. It stays open through
  // the loop, so the bytes remain in the pipe after quillo exits.
  const int reader = open(Path("out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const char* output : {"/dev/null", "out.fifo", "/dev/stdout"}) {
    SCOPED_TRACE(output);
    const Result run = Quillo({"pack", "-q", "tiles.z80", "-o", output});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, output == std::string("/dev/stdout") ? testing::kTwoTilesPacked : "");
  }
  std::string piped(1000, '\0');
  // Had the FIFO been replaced by a plain file, this reader would get nothing. A failed read gives
  // -1, which std::max turns into an empty text, so the comparison below fails.
  const ssize_t got = read(reader, piped.data(), piped.size());
  close(reader);
  EXPECT_EQ(piped.substr(0, static_cast<size_t>(std::max<ssize_t>(got, 0))), testing::kTwoTilesPacked);
  EXPECT_EQ(FolderNames(dir_.path()), (std::set<std::string>{"tiles.z80", "out.fifo"}));
}

TEST_F(QuilloCommandTest, ForceReplacesAnOutputOnlyWhenTheRunSucceeds) {
  Write("tiles.z80", testing::kTwoTiles);
  Write("out.z80", "old");
  Write("bad.z80", ";compressed with Quillo Compress\r\n; 5 tiles, 9 bytes.\r\n");
  // -f permits the replacement, but a failed run must not make it: out.z80 keeps its old text and
  // no partly written file stays beside it.
  const Result failed = Quillo({"source", "-f", "bad.z80", "-o", "out.z80"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.errors, "quillo: bad.z80: line 3: the file ends before the data it states\n");
  EXPECT_EQ(Read("out.z80"), "old");
  EXPECT_EQ(FolderNames(dir_.path()), (std::set<std::string>{"tiles.z80", "out.z80", "bad.z80"}));
  const Result replaced = Quillo({"pack", "-qf", "tiles.z80", "-o", "out.z80"});
  EXPECT_EQ(replaced.status, 0) << replaced.errors;
  EXPECT_EQ(Read("out.z80"), testing::kTwoTilesPacked);
}

// Rows as tile source lines, each "%00011000".
std::string SourceRows(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) rows += " .db %00011000\r\n";
  return rows;
}

// Leftover rows or bytes give a note on standard error, not a failure: the status is 0 in every
// case. A tile takes 8 rows, so 11 rows leave 3, 16 leave none and 5 make no tile at all; in a
// binary file 9 bytes leave 1. -q silences the note.
TEST_F(QuilloCommandTest, SaysWhatOfTheInputMadeNoTile) {
  std::string c_rows = "// c\r\n";
  for (int i = 0; i < 9; ++i) c_rows += "  0x18,\r\n";
  // pack prints its statistics even when it found nothing, with (no tiles) in place of a ratio
  // that would divide by zero.
  const std::string statistics_of_none =
      "0 tiles, 0 bytes.   0 bytes saved.   (no tiles)\n"
      "0 uncompressable, 0 0-sim, 0 1-sim, 0 2-sim, 0 4-sim tiles.\n";
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> args;
    std::string errors;
  };
  const Case cases[] = {
      {"t.bin",
       std::string(8, '\x18') + "xyz",
       {"bin"},
       "quillo: t.bin: 3 bytes after the last whole tile left out\n"},
      {"one.bin",
       std::string(9, '\x18'),
       {"bin"},
       "quillo: one.bin: 1 byte after the last whole tile left out\n"},
      {"t.z80", SourceRows(11), {"bin"}, "quillo: t.z80: 3 rows after the last whole tile left out\n"},
      {"t.z80", SourceRows(11), {"source", "-q"}, ""},
      {"t.z80", SourceRows(16), {"bin"}, ""},
      {"c.h", c_rows, {"source"}, "quillo: c.h: 1 row after the last whole tile left out\n"},
      {"few.z80",
       SourceRows(5),
       {"pack"},
       "quillo: few.z80: no tiles found: 5 rows, fewer than a tile\n" + statistics_of_none},
      {"none.z80", "ld a,b\r\n", {"source"}, "quillo: none.z80: no tiles found\n"},
      {"-", "", {"bin"}, "quillo: -: no tiles found\n"},
      // The note shows the name as every message does, its controls escaped.
      {"\x1b[2Jt.bin",
       std::string(9, '\x18'),
       {"bin"},
       "quillo: \\x1B[2Jt.bin: 1 byte after the last whole tile left out\n"},
  };
  for (const Case& each : cases) {
    std::vector<std::string> args = each.args;
    args.insert(args.end(), {each.name, "-o", "out"});
    if (each.name != "-") Write(each.name, each.bytes);
    const Result run = Quillo(args, each.name == "-" ? each.bytes : "");
    EXPECT_EQ(run.status, 0) << each.name;
    EXPECT_EQ(run.errors, each.errors) << each.name << " " << each.args[0];
    // The runs write out without -f, so a file left from one case would make the next refuse.
    // Removing a name that doesn't exist is no error.
    std::filesystem::remove(Path("out"));
  }
}

// What each of the three tools writes, against quillo doing the same work.
TEST_F(QuilloCommandTest, GivesTheThreeToolsBytesOnTheCorpusAndTheSample) {
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / "tests/corpus")) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".asm" || extension == ".z80") sources.push_back(entry.path());
  }
  sources.push_back(kSourceDir / "examples/sprites.z80");
  // The sample is added unconditionally, so this asks for at least four corpus files; a corpus
  // that lost its files can't pass unnoticed.
  ASSERT_GE(sources.size(), 5u);
  for (const auto& source : sources) {
    std::filesystem::copy_file(source, Path("in.z80"), std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(Run(kCompress, {"in.z80", "compressed.z80"}, "\r\r").status, 0);
    // -f is needed because every source goes through the same file names: from the second source
    // on, packed.z80 and source.z80 already exist.
    ASSERT_EQ(Quillo({"pack", "-qf", "in.z80", "-o", "packed.z80"}).status, 0);
    EXPECT_EQ(Read("packed.z80"), Read("compressed.z80")) << source;
    ASSERT_EQ(Run(kDecompress, {"compressed.z80", "decompressed.z80"}).status, 0);
    ASSERT_EQ(Quillo({"source", "-qf", "packed.z80", "-o", "source.z80"}).status, 0);
    const std::string ours = Read("source.z80"), theirs = Read("decompressed.z80");
    // The texts are compared from the first line end on, which leaves the first line free to
    // differ. If a text had no line end, substr would throw and the test would fail too.
    EXPECT_EQ(ours.substr(ours.find('\n')), theirs.substr(theirs.find('\n'))) << source;
  }
  std::filesystem::copy_file(kSourceDir / "examples/tiles.bin", Path("tiles.bin"));
  const Result talven = Run(kTalven, {"tiles.bin", "talven.z80"});
  ASSERT_EQ(talven.status, 0) << talven.output << talven.errors;
  ASSERT_EQ(Quillo({"source", "-f", "tiles.bin", "-o", "source.z80"}).status, 0);
  const std::string ours = Read("source.z80"), theirs = Read("talven.z80");
  // The first line is checked on its own, since it names the input. The cut is made at the \n, so
  // the \r before it belongs to the expected text.
  EXPECT_EQ(ours.substr(0, ours.find('\n')), ";tiles.bin\r");
  EXPECT_EQ(ours.substr(ours.find('\n')), theirs.substr(theirs.find('\n')));
  ASSERT_EQ(Quillo({"bin", "source.z80", "-o", "back.bin"}).status, 0);
  EXPECT_EQ(Read("back.bin"), Read("tiles.bin"));
}

// What pack and source write in each syntax, labelled or not, is read back
// from its file by quillo bin, its form seen from its first line alone.
TEST_F(QuilloCommandTest, EverySyntaxItWritesIsReadBackAsTheTiles) {
  std::filesystem::copy_file(kSourceDir / "examples/tiles.bin", Path("tiles.bin"));
  std::filesystem::copy_file(kSourceDir / "tests/corpus/KermMartian__CALCnet-Apps__gossamer.asm",
                             Path("corpus.asm"));
  // The corpus source is turned into tile bytes first, so that both inputs can be compared
  // directly with back.bin.
  ASSERT_EQ(Quillo({"bin", "-q", "corpus.asm", "-o", "corpus.bin"}).status, 0);
  for (const char* input : {"tiles.bin", "corpus.bin"}) {
    // Looping over the table brings a newly added syntax under test with no change here. Each
    // syntax is written 8 times: 2 inputs, 2 verbs, with and without a label.
    for (const SyntaxForm& syntax : kSyntaxes) {
      for (const char* verb : {"pack", "source"}) {
        for (const bool labelled : {false, true}) {
          const std::string what = std::string(input) + " " + verb + " --syntax " + std::string(syntax.name) +
                                   (labelled ? " --label" : "");
          const std::string written = "written" + std::string(syntax.file_suffix);
          std::vector<std::string> args = {verb,  "-qf", "--syntax", std::string(syntax.name),
                                           input, "-o",  written};
          if (labelled) args.insert(args.end(), {"--label", "sprites"});
          const Result wrote = Quillo(args);
          // This must stop the test: the written file may still hold the text of an earlier
          // combination, and reading that back would prove nothing about this one.
          ASSERT_EQ(wrote.status, 0) << what << ": " << wrote.errors;
          const Result back = Quillo({"bin", "-qf", written, "-o", "back.bin"});
          ASSERT_EQ(back.status, 0) << what << ": " << back.errors;
          EXPECT_EQ(Read("back.bin"), Read(input)) << what;
        }
      }
    }
  }
}

// Only the start of each text is checked, so the rest of the help and the version number can
// change freely.
TEST_F(QuilloCommandTest, HelpAndVersionGoToStandardOutput) {
  const Result help = Quillo({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: quillo VERB [OPTIONS] INPUT\n")) << help.output;
  const Result version = Quillo({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with("quillo (Quillo tile tools) ")) << version.output;
}

}  // namespace
}  // namespace quillo::e2e
