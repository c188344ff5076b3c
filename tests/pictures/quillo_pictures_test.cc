// quillo's pictures as a user meets them: the built command on files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::Command;
using testing::FolderNames;
using testing::ReadFile;
using testing::Result;
using testing::RunProcess;
using testing::ScopedTempDir;
using testing::WriteFile;

const std::filesystem::path kCases = QUILLO_PNG_CASES_DIR;

// The most memory a run may take for any picture it accepts, and for any
// input that it refuses as too large for a sheet.
constexpr long kPeakKiB = 32L * 1024;

// Peak memory and address-space limits mean nothing under the sanitizers,
// whose runtime takes far more.
#ifdef QUILLO_SANITIZED
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

class QuilloPicturesTest : public ::testing::Test {
 protected:
  Result Quillo(std::vector<std::string> args, std::string keys = {}) {
    Command command{.program = QUILLO_QUILLO_BINARY, .args = std::move(args), .dir = dir_.path()};
    command.keys = std::move(keys);
    return RunProcess(command);
  }
  // Runs quillo and expects it to succeed.
  std::string Ok(std::vector<std::string> args, std::string keys = {}) {
    const Result result = Quillo(std::move(args), std::move(keys));
    EXPECT_EQ(result.status, 0) << result.errors;
    return result.output;
  }
  std::string File(std::string_view name) const { return dir_.File(name); }

  ScopedTempDir dir_;
};

std::string RandomTiles(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string tiles(count * 8, '\0');
  for (char& byte : tiles) byte = static_cast<char>(random());
  return tiles;
}

// The lines of `text` from the second on: tile source names its input on line 1.
std::string FromLine2(const std::string& text) { return text.substr(text.find('\n') + 1); }

TEST_F(QuilloPicturesTest, SheetsRoundTripThroughEveryVerb) {
  for (const size_t count : {1, 18, 33}) {
    SCOPED_TRACE(std::to_string(count) + " tiles");
    const std::string tiles = RandomTiles(count, static_cast<unsigned>(count));
    WriteFile(File("tiles.bin"), tiles);
    Ok({"png", "tiles.bin", "-o", "sheet.png", "-f"});
    EXPECT_EQ(Ok({"bin", "sheet.png"}), tiles);
    // From a pipe, known by its signature alone.
    EXPECT_EQ(Ok({"bin", "-"}, ReadFile(File("sheet.png"))), tiles);
    EXPECT_EQ(Ok({"pack", "-q", "sheet.png"}), Ok({"pack", "-q", "tiles.bin"}));
    EXPECT_EQ(FromLine2(Ok({"source", "sheet.png"})), FromLine2(Ok({"source", "tiles.bin"})));
    // A sheet drawn from a sheet has the same pixels (the same file).
    Ok({"png", "sheet.png", "-o", "again.png", "-f"});
    EXPECT_EQ(ReadFile(File("again.png")), ReadFile(File("sheet.png")));
    // And from packed source back to the same sheet.
    Ok({"pack", "-q", "tiles.bin", "-o", "packed.z80", "-f"});
    Ok({"png", "packed.z80", "-o", "from_packed.png", "-f"});
    EXPECT_EQ(ReadFile(File("from_packed.png")), ReadFile(File("sheet.png")));
  }
}

TEST_F(QuilloPicturesTest, BlocksKeepEachSpritesTilesTogether) {
  // A sheet 4 tiles wide holds 16x16 sprites as tiles 0 1 4 5, 2 3 6 7, ...
  const std::string tiles = RandomTiles(16, 7);
  WriteFile(File("tiles.bin"), tiles);
  Ok({"png", "--columns", "4", "tiles.bin", "-o", "sheet.png"});
  std::string expected;
  for (const int tile : {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15})
    expected += tiles.substr(size_t{8} * tile, 8);
  EXPECT_EQ(Ok({"bin", "--block", "16x16", "sheet.png"}), expected);
  // pack and source take the same order.
  WriteFile(File("blocks.bin"), expected);
  EXPECT_EQ(Ok({"pack", "-q", "--block", "16x16", "sheet.png"}), Ok({"pack", "-q", "blocks.bin"}));
  EXPECT_EQ(FromLine2(Ok({"source", "--block", "16x16", "sheet.png"})),
            FromLine2(Ok({"source", "blocks.bin"})));
  EXPECT_EQ(Ok({"bin", "--block", "32x8", "sheet.png"}), tiles);  // a block a row: reading order
  // Blocks as wide as a two-column sheet read its tiles back in order.
  Ok({"png", "--columns", "2", "tiles.bin", "-o", "narrow.png"});
  EXPECT_EQ(Ok({"bin", "--block", "16x16", "narrow.png"}), tiles);
}

TEST_F(QuilloPicturesTest, InvertTakesLightPixelsAsInk) {
  const std::string tiles = RandomTiles(4, 3);
  WriteFile(File("tiles.bin"), tiles);
  Ok({"png", "tiles.bin", "-o", "sheet.png"});
  std::string inverted = tiles;
  for (char& byte : inverted) byte = static_cast<char>(~byte);
  EXPECT_EQ(Ok({"bin", "--invert", "sheet.png"}), inverted);
}

TEST_F(QuilloPicturesTest, ThresholdMovesTheCutOffWithAndWithoutInvert) {
  if (!std::filesystem::exists(kCases / "cases.txt"))
    GTEST_SKIP() << "no Python 3 to write the test pictures";
  // Grey levels of every kind, their ink at 25 % and inverted at 75 % as
  // make_test_pngs.py works it out.
  for (const char* name : {"grey8", "rgba16", "palette4_interlaced"}) {
    SCOPED_TRACE(name);
    const std::string picture = (kCases / (std::string(name) + ".png")).string();
    EXPECT_EQ(Ok({"bin", "--threshold", "25", picture}),
              ReadFile((kCases / (std::string(name) + ".t25.tiles")).string()));
    EXPECT_EQ(Ok({"bin", "--invert", "--threshold=75", picture}),
              ReadFile((kCases / (std::string(name) + ".t75.inverted.tiles")).string()));
    EXPECT_EQ(Ok({"bin", "--threshold", "50", picture}), Ok({"bin", picture}));
  }
}

TEST_F(QuilloPicturesTest, ShowFillsTheTerminalWidthAndSixteenElsewhere) {
  WriteFile(File("tiles.bin"), RandomTiles(20, 5));
  // 16 tiles across: 16 x 8 pixels, 15 blank columns between.
  const std::string ascii = Ok({"show", "--ascii", "tiles.bin"});
  EXPECT_EQ(ascii.find('\n'), 16U * 8 + 15);

  // At an 80-column terminal, 9 tiles a band: what --columns 9 draws.
  Command command{.program = QUILLO_QUILLO_BINARY, .args = {"show", "tiles.bin"}, .dir = dir_.path()};
  command.output_on_terminal = true;
  const Result at_terminal = RunProcess(command);
  ASSERT_EQ(at_terminal.status, 0) << at_terminal.errors;
  std::string seen = at_terminal.output;
  std::erase(seen, '\r');
  EXPECT_EQ(seen, Ok({"show", "--columns", "9", "tiles.bin"}));
  EXPECT_EQ(seen.find('\x1b'), std::string::npos) << "no colour or other escape";
}

TEST_F(QuilloPicturesTest, ShowDrawsAPackedFilesTiles) {
  WriteFile(File("tiles.bin"), std::string("\xff\x00\x0f\xf0\xaa\xaa\x81\x18", 8));
  Ok({"pack", "-q", "tiles.bin", "-o", "packed.z80"});
  const Result result = RunProcess({.program = QUILLO_QUILLO_BINARY,
                                    .args = {"show", "--numbers", "packed.z80"},
                                    .dir = dir_.path(),
                                    .env = {{"LC_ALL", "C.UTF-8"}}});
  EXPECT_EQ(result.output,
            "0\n"
            "▀▀▀▀▀▀▀▀\n"
            "▄▄▄▄▀▀▀▀\n"
            "█ █ █ █\n"
            "▀  ▄▄  ▀\n");
}

// Block characters where the locale's character set is UTF-8, else what
// --ascii draws, at a terminal and into a file alike.
TEST_F(QuilloPicturesTest, ShowDrawsAsciiWhereTheLocaleTakesNoUtf8) {
  WriteFile(File("tiles.bin"), std::string("\xff\x00\x0f\xf0\xaa\xaa\x81\x18", 8));
  const std::string ascii = Ok({"show", "--ascii", "tiles.bin"});
  const std::optional<std::string> unset;
  const struct {
    std::optional<std::string> all, ctype, lang;
    bool utf8;
  } cases[] = {
      {"C", unset, "C.UTF-8", false},  // LC_ALL comes first
      {unset, unset, unset, false},    // the C locale
      {unset, unset, "C", false},
      {unset, unset, "POSIX", false},
      {"", "", "en_GB.ISO-8859-1", false},  // an empty one counts as unset
      {unset, unset, "C.UTF-8", true},
      {unset, "en_US.utf8", "C", true},
      {"de_DE.UTF-8@euro", unset, unset, true},
  };
  for (const auto& c : cases) {
    for (const bool at_terminal : {false, true}) {
      SCOPED_TRACE(c.all.value_or("-") + " " + c.ctype.value_or("-") + " " + c.lang.value_or("-") +
                   (at_terminal ? " at a terminal" : ""));
      Command command{.program = QUILLO_QUILLO_BINARY, .args = {"show", "tiles.bin"}, .dir = dir_.path()};
      command.env = {{"LC_ALL", c.all}, {"LC_CTYPE", c.ctype}, {"LANG", c.lang}};
      command.output_on_terminal = at_terminal;
      Result result = RunProcess(command);
      ASSERT_EQ(result.status, 0) << result.errors;
      std::erase(result.output, '\r');
      EXPECT_EQ(result.output == ascii, !c.utf8) << result.output;
      EXPECT_EQ(result.output.find("\xe2\x96"), c.utf8 ? 0U : std::string::npos) << result.output;
    }
  }
}

TEST_F(QuilloPicturesTest, BadPicturesFailWithTheirMessageAndLeaveEverythingAsItWas) {
  if (!std::filesystem::exists(kCases / "cases.txt"))
    GTEST_SKIP() << "no Python 3 to write the test pictures";
  const struct {
    const char* file;
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {"bad_30x16.png", {}, "30x16 pixels; width and height must be multiples of 8"},
      {"blocks16x16.png",
       {"--block", "24x16"},
       "32x32 pixels; width and height must be multiples of the 24x16 block"},
      {"bad_huge.png", {}, "16384x16384 pixels; a picture may have at most 67108864 pixels"},
      {"bad_cut_short.png", {}, "the PNG file is cut short"},
      {"bad_damaged.png", {}, "damaged PNG file ("},
  };
  for (const auto& c : cases) {
    for (const char* verb : {"bin", "pack", "source", "png", "show"}) {
      SCOPED_TRACE(std::string(c.file) + " " + verb);
      ScopedTempDir dir;
      std::filesystem::copy_file(kCases / c.file, dir.File("art.png"));
      WriteFile(dir.File("old.out"), "the old content\n");
      const auto before = FolderNames(dir.path());
      std::vector<std::string> args = {verb, "art.png", "-f", "-o", "old.out"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const Result result = RunProcess({.program = QUILLO_QUILLO_BINARY, .args = args, .dir = dir.path()});
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.errors.starts_with(std::string("quillo: art.png: ") + c.message)) << result.errors;
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(ReadFile(dir.File("old.out")), "the old content\n");
      EXPECT_EQ(FolderNames(dir.path()), before);
    }
  }
}

TEST_F(QuilloPicturesTest, NothingToDrawIsRefused) {
  WriteFile(File("empty.bin"), "");
  const Result result = Quillo({"png", "empty.bin", "-o", "sheet.png"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, "quillo: empty.bin: no tiles to draw\n");
  EXPECT_FALSE(std::filesystem::exists(File("sheet.png")));
}

TEST_F(QuilloPicturesTest, ALargePictureTakesMemoryForABandNotTheWhole) {
  // 8192x8192 pixels, the most a picture may have: decoded whole, even as
  // ink bits it is 8 MiB, as 16-bit RGBA 512 MiB; a band of 8 rows is 8 KiB.
  if (!std::filesystem::exists(kCases / "large.png"))
    GTEST_SKIP() << "no Python 3 to write the test pictures";
  const Result result = RunProcess({.program = QUILLO_QUILLO_BINARY,
                                    .args = {"bin", (kCases / "large.png").string(), "-o", "tiles.bin"},
                                    .dir = dir_.path()});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(std::filesystem::file_size(File("tiles.bin")), 8192U * 8192 / 8);
  EXPECT_LT(result.max_rss_kib, 64 * 1024) << "KiB at the peak";
}

// make_hostile_pngs.py's pictures, one a line of its list: the name, the
// options, and "ok TILES" or the message.
struct HostileCase {
  std::string name;
  std::vector<std::string> options;
  std::string expected;
};

std::vector<HostileCase> HostileCases(const std::filesystem::path& folder) {
  std::vector<HostileCase> cases;
  std::istringstream list(ReadFile((folder / "hostile.txt").string()));
  for (std::string line; std::getline(list, line);) {
    const size_t tab = line.find('\t');
    const size_t second = line.find('\t', tab + 1);
    HostileCase each{line.substr(0, tab), {}, line.substr(second + 1)};
    std::istringstream words(line.substr(tab + 1, second - tab - 1));
    for (std::string word; words >> word;) each.options.push_back(word);
    cases.push_back(each);
  }
  return cases;
}

// Every fault a reader meets, each said as the list says, with nothing
// written; and every picture accepted, in bounded memory whatever its shape.
TEST_F(QuilloPicturesTest, HostilePicturesGiveWhatTheListSaysInBoundedMemory) {
  const std::filesystem::path folder = kCases / "hostile";
  if (!std::filesystem::exists(folder / "hostile.txt"))
    GTEST_SKIP() << "no Python 3 to write the test pictures";
  const std::vector<HostileCase> cases = HostileCases(folder);
  ASSERT_GT(cases.size(), 50U);
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool accepted = c.expected.starts_with("ok ");
    // Every verb of a picture at the limits, for what each holds beside it;
    // in colour too, where it is no interlaced one (refused in colour past
    // 2^24 pixels): what colours and a map hold beside the tiles.
    std::vector<std::vector<std::string>> runs = {{"bin"}};
    if (c.name.starts_with("limit_")) {
      runs.insert(runs.end(), {{"pack"}, {"png"}, {"show"}});
      if (!c.name.ends_with("adam7")) {
        for (const char* machine : {"zx", "msx"}) {
          for (const char* verb : {"bin", "pack", "source", "png", "show"})
            runs.push_back({verb, "--colour", machine});
          runs.push_back({"pack", "--colour", machine, "--unique"});
          runs.push_back({"source", "--colour", machine, "--unique"});
        }
      }
    }
    for (const std::vector<std::string>& run : runs) {
      const std::string& verb = run[0];
      std::string trace;
      for (const std::string& word : run) trace += word + " ";
      SCOPED_TRACE(trace);
      ScopedTempDir dir;
      const std::string input = c.name + ".png";
      std::filesystem::copy_file(folder / input, dir.File(input));
      std::vector<std::string> args{verb, input, "-o", "out", "-q"};
      args.insert(args.end(), run.begin() + 1, run.end());
      if (verb == "png") args.insert(args.end(), {"--columns", "1024"});
      args.insert(args.end(), c.options.begin(), c.options.end());
      const Result result = RunProcess({.program = QUILLO_QUILLO_BINARY, .args = args, .dir = dir.path()});
      if (kMeasuresMemory) {
        EXPECT_LT(result.max_rss_kib, kPeakKiB) << "KiB at the peak";
      }
      if (accepted) {
        EXPECT_EQ(result.status, 0) << result.errors;
        if (run.size() == 1 && verb == "bin") {
          EXPECT_EQ(std::to_string(std::filesystem::file_size(dir.File("out")) / 8), c.expected.substr(3));
        }
        continue;
      }
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.errors.starts_with("quillo: " + input + ": " + c.expected)) << result.errors;
      EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << "one line";
      EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{input}) << "nothing written";
    }
  }
}

#ifndef QUILLO_SANITIZED
// Memory refused anywhere in the decoder, libspng's or zlib's own, is said
// as "Out of memory", never as a fault of the file: under address-space
// limits from where quillo starts to where the picture reads, every run
// either reads it or says so.
TEST_F(QuilloPicturesTest, MemoryRefusedWhileDecodingIsOutOfMemory) {
  const std::filesystem::path picture = kCases / "hostile" / "limit_wide_rgba16_adam7.png";
  if (!std::filesystem::exists(picture)) GTEST_SKIP() << "no Python 3 to write the test pictures";
  std::filesystem::copy_file(picture, File("wide.png"));
  constexpr rlim_t kMiB = 1 << 20;
  int read = 0;
  int refused = 0;
  std::vector<rlim_t> limits;
  for (rlim_t limit = 8 * kMiB; limit <= 24 * kMiB; limit += kMiB / 2) limits.push_back(limit);
  limits.insert(limits.end(), {32 * kMiB, 48 * kMiB});
  for (const rlim_t limit : limits) {
    SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
    const Result result = RunProcess({.program = QUILLO_QUILLO_BINARY,
                                      .args = {"bin", "wide.png", "-o", "/dev/null", "-f"},
                                      .dir = dir_.path(),
                                      .limits = {{RLIMIT_AS, limit}}});
    if (result.status == 0) {
      ++read;
      continue;
    }
    ++refused;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "quillo: Out of memory\n");
  }
  EXPECT_GT(read, 0) << "the picture reads within the largest limit";
  EXPECT_GT(refused, 0) << "the smallest limit leaves too little";
}

#endif  // QUILLO_SANITIZED

// quillo png waits for every tile before it draws: an input of more tiles
// than a sheet holds is refused as soon as the count passes it, in flat
// memory, even an endless one.
TEST_F(QuilloPicturesTest, TooManyTilesForASheetAreRefusedAsTheyCome) {
  WriteFile(File("large.bin"), "");
  std::filesystem::resize_file(File("large.bin"), 100'000'000);  // 12.5 million tiles
  const std::string message =
      ": more than 1048576 tiles, the most a sheet holds at --columns 16 and --scale 1 (a picture may have "
      "at "
      "most 67108864 pixels)\n";
  Command command{
      .program = QUILLO_QUILLO_BINARY, .args = {"png", "large.bin", "-o", "sheet.png"}, .dir = dir_.path()};
  Result result = RunProcess(command);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, "quillo: large.bin" + message);
  if (kMeasuresMemory) {
    EXPECT_LT(result.max_rss_kib, kPeakKiB) << "KiB at the peak";
  }
  EXPECT_FALSE(std::filesystem::exists(File("sheet.png")));
  if (!kMeasuresMemory) return;
  // Without an end: the limit on memory only keeps a failing run from
  // taking the machine's.
  command.args = {"png", "--from", "bin", "/dev/zero", "-o", "sheet.png"};
  command.limits = {{RLIMIT_AS, rlim_t{256} << 20}};
  result = RunProcess(command);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, "quillo: /dev/zero" + message);
  EXPECT_LT(result.max_rss_kib, kPeakKiB) << "KiB at the peak";
}

// Tiles that stand apart, as tile editors export them: --spacing and
// --margin read them as the gapless sheet of the same tiles reads, in every
// verb and in blocks; without them the size's message says which to give.
TEST_F(QuilloPicturesTest, SpacingAndMarginReadTilesThatStandApart) {
  if (!std::filesystem::exists(kCases / "cases.txt"))
    GTEST_SKIP() << "no Python 3 to write the test pictures";
  const struct {
    const char* name;
    std::vector<std::string> gaps;
    const char* hint;
  } cases[] = {
      {"spaced_between",
       {"--spacing", "1"},
       "44x26 pixels; width and height must be multiples of 8 (looks like "
       "5x3 tiles with 1-pixel gaps: try --spacing 1)"},
      {"spaced_after",
       {"--spacing=1"},
       "45x27 pixels; width and height must be multiples of 8 (looks like "
       "5x3 tiles with a 1-pixel gap after each: try --spacing 1)"},
      {"spaced_bordered",
       {"--spacing", "1", "--margin", "2"},
       "48x30 pixels; width and height must be multiples of 8 (looks like 5x3 tiles with 1-pixel gaps and a "
       "2-pixel border: try --spacing 1 --margin 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string spaced = (kCases / (std::string(c.name) + ".png")).string();
    const std::string tiles = ReadFile((kCases / (std::string(c.name) + ".tiles")).string());
    WriteFile(File("tiles.bin"), tiles);
    Ok({"png", "--columns", "5", "tiles.bin", "-o", "gapless.png", "-f"});
    const auto with_gaps = [&](std::vector<std::string> args) {
      args.insert(args.end(), c.gaps.begin(), c.gaps.end());
      args.push_back(spaced);
      return Ok(args);
    };
    EXPECT_EQ(with_gaps({"bin"}), tiles);
    EXPECT_EQ(with_gaps({"bin", "--block", "8x24"}), Ok({"bin", "--block", "8x24", "gapless.png"}));
    EXPECT_EQ(with_gaps({"pack", "-q", "--block", "8x24"}),
              Ok({"pack", "-q", "--block", "8x24", "gapless.png"}));
    EXPECT_EQ(with_gaps({"show", "--ascii"}), Ok({"show", "--ascii", "gapless.png"}));
    const Result refused = Quillo({"bin", spaced});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "quillo: " + spaced + ": " + c.hint + "\n");
  }
}

// White ink on a clear ground, as paint programs export light art, gives
// blank tiles: a note says why (-q drops it, as it drops the others), and
// --invert reads the ink.
TEST_F(QuilloPicturesTest, APictureWithoutInkInAnyTileSaysWhy) {
  if (!std::filesystem::exists(kCases / "cases.txt"))
    GTEST_SKIP() << "no Python 3 to write the test pictures";
  std::filesystem::copy_file(kCases / "white_on_clear.png", File("art.png"));
  const std::string note =
      "quillo: art.png: no ink in any tile: light ink on a transparent ground? try --invert\n";
  const Result bin = Quillo({"bin", "art.png"});
  EXPECT_EQ(bin.status, 0);
  EXPECT_EQ(bin.output, std::string(16, '\0'));
  EXPECT_EQ(bin.errors, note);
  const Result pack = Quillo({"pack", "art.png", "-o", "packed.z80"});
  EXPECT_EQ(pack.status, 0);
  EXPECT_TRUE(pack.errors.starts_with(note + "2 tiles, ")) << pack.errors;
  EXPECT_EQ(Quillo({"bin", "-q", "art.png"}).errors, "");
  const Result inverted = Quillo({"bin", "--invert", "art.png"});
  EXPECT_EQ(inverted.errors, "");
  EXPECT_EQ(inverted.output, ReadFile((kCases / "white_on_clear.tiles").string()));
}

}  // namespace
}  // namespace quillo
