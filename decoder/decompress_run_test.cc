#include "decoder/decompress_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/failure.h"
#include "testing/compress_transcripts.h"
#include "testing/help_text.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"
#include "testing/tile_source_text.h"
#include "testing/tool_test.h"

namespace quillo {
namespace {

using testing::DecompressedSource;
using testing::ReadFile;
using testing::TalvenSource;
using testing::WriteFile;

// Two tiles as compress packs them: a blank tile (0-sim) and one of a
// single row repeated (1-sim).
const char* const kTwoTileSample = testing::kTwoTilesPacked;
const std::vector<Tile>& kTwoTiles = testing::kTwoTilesTiles;

// Replaces every occurrence. The search resumes after the inserted text, so a replacement may
// contain what it replaces, as when a blank line is put before a data line; resuming at the same
// place would never end. `from` must not be empty. Text without it comes back unchanged.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Runs the tools in a folder of their own, as if started there.
class DecompressRunTest : public testing::ToolTest {
 protected:
  // Takes the command line as one string, so that missing names and doubled spaces reach the name
  // splitting as written. Returns the run's status: 0 for success, 1 for a reported failure.
  int Decompress(std::string_view command_line) {
    const CommandLine line = CommandLineText(command_line);
    return RunTool(kDecompressModule, {}, [&](Console&) { RunDecompress(line); });
  }
  // Sorted, since a directory is listed in no particular order. Everything in the folder is
  // included, so a temporary file left behind fails the comparison.
  std::vector<std::string> FilesHere() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The expected text is spelled out here, layout and line ends included, instead of coming from
// DecompressedSource, which the later tests compare with.
TEST_F(DecompressRunTest, TwoTileSampleGivesItsTilesBackInTalvensLayout) {
  WriteFile("packed.z80", kTwoTileSample);
  EXPECT_EQ(Decompress("packed.z80 tiles.z80"), 0);
  std::string blank_rows, ship_rows;
  for (int i = 0; i < 8; ++i) {
    blank_rows += "              .db %00000000\r\n";
    ship_rows += "              .db %00011000\r\n";
  }
  EXPECT_EQ(ReadFile("tiles.z80"), ";decompressed with Quillo Decompress\r\n; 2 tiles\r\n; Tile 0\r\n" +
                                       blank_rows + "; Tile 1\r\n" + ship_rows);
  EXPECT_EQ(Transcript(), "");  // a run that succeeds says nothing
}

TEST_F(DecompressRunTest, AcceptedVariantsOfTheInput) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<Tile> tiles;
  };
  const std::string sample = kTwoTileSample;
  // The sample's codes take 17 bits for the blank tile (1 + 8 * 2) and 27 for the other (3 + 8 + 8
  // * 2): 44 bits in 6 bytes, the last four padding. Stating 7 bytes therefore leaves a whole byte
  // unused, which is accepted. The lines added after the stated data would be refused if they were
  // read.
  const Case cases[] = {
      {"line feeds alone", Replace(sample, "\r\n", "\n"), kTwoTiles},
      {"no line end after the last line", sample.substr(0, sample.size() - 2), kTwoTiles},
      {"lines after the stated data are not read", sample + " .db %0101\r\njunk", kTwoTiles},
      {"no tiles",
       ";compressed with Quillo Compress\r\n; 0 tiles, 0 bytes.   0 bytes saved.   (no tiles)\r\n",
       {}},
      {"whole bytes after the last tile", Replace(sample, " 6 bytes.", " 7 bytes.") + " .db %00000000\r\n",
       kTwoTiles},
  };
  for (const Case& c : cases) {
    WriteFile("packed.z80", c.input);
    // Must stop the test: after a failed run tiles.z80 still holds the preceding case's output,
    // which may equal what this case expects.
    ASSERT_EQ(Decompress("packed.z80 tiles.z80"), 0) << c.what << Transcript();
    EXPECT_EQ(ReadFile("tiles.z80"), DecompressedSource(c.tiles)) << c.what;
  }
}

TEST_F(DecompressRunTest, BadInputIsReportedAndLeavesNoOutput) {
  struct Case {
    const char* what;
    std::string input;
    const char* report;
  };
  const std::string sample = kTwoTileSample;
  const std::string header = sample.substr(0, sample.find(" .db"));
  const Case cases[] = {
      {"an empty file", "", "Not a compressed tile source in module DECOMPRS at address 0050:0001"},
      {"a tile source", TalvenSource(kTwoTiles),
       "Not a compressed tile source in module DECOMPRS at address 0050:0001"},
      {"a first line that differs", Replace(sample, "Quillo", "quillo"),
       "Not a compressed tile source in module DECOMPRS at address 0050:0001"},
      {"the first line alone", ";compressed with Quillo Compress\r\n",
       "Compressed tile source cut short in module DECOMPRS at address 0050:0002"},
      {"no tile count", Replace(sample, "; 2 tiles,", "; two tiles,"),
       "Not a compressed tile source in module DECOMPRS at address 0050:0002"},
      {"a negative tile count", Replace(sample, "; 2 tiles,", ";-2 tiles,"),
       "Not a compressed tile source in module DECOMPRS at address 0050:0002"},
      {"no byte count", Replace(sample, " 6 bytes.", " bytes."),
       "Not a compressed tile source in module DECOMPRS at address 0050:0002"},
      {"a count too large to hold", Replace(sample, " 2 tiles", " 9999999999999999999 tiles"),
       "Not a compressed tile source in module DECOMPRS at address 0050:0002"},
      {"a second line longer than compress writes", Replace(sample, "38%)", "38%)" + std::string(100, ' ')),
       "Not a compressed tile source in module DECOMPRS at address 0050:0002"},
      {"data lines missing", header + " .db %01010101\r\n .db %01010101\r\n .db %01010001\r\n",
       "Compressed tile source cut short in module DECOMPRS at address 0050:0006"},
      {"a data line cut in the middle", sample.substr(0, sample.size() - 8),
       "Compressed tile source cut short in module DECOMPRS at address 0050:0008"},
      {"a digit that is no digit", Replace(sample, "%01010001", "%0101x001"),
       "Bad data line in module DECOMPRS at address 0050:0005"},
      {"a data line of seven digits", Replace(sample, "%01010001", "%0101000"),
       "Bad data line in module DECOMPRS at address 0050:0005"},
      {"a data line in another spelling", Replace(sample, " .db %01010001", "\t.DB %01010001"),
       "Bad data line in module DECOMPRS at address 0050:0005"},
      {"a blank line among the data", Replace(sample, " .db %01010001\r\n", "\r\n .db %01010001\r\n"),
       "Bad data line in module DECOMPRS at address 0050:0005"},
      {"a stray carriage return", Replace(sample, "%01010001\r\n", "%01010001\r\r\n"),
       "Bad data line in module DECOMPRS at address 0050:0005"},
      {"a long line across blocks", header + std::string(3 * LineReader::kBlockSize, ' ') + "\r\n",
       "Bad data line in module DECOMPRS at address 0050:0003"},
      {"more tiles stated than the data holds", Replace(sample, " 2 tiles", " 3 tiles"),
       "Tile data ends before the last tile in module DECOMPRS at address 0050:0009"},
      {"tiles stated with no data", Replace(sample, " 6 bytes.", " 0 bytes."),
       "Tile data ends before the last tile in module DECOMPRS at address 0050:0003"},
      {"fewer bytes stated than the tiles need", Replace(sample, " 6 bytes.", " 5 bytes."),
       "Tile data ends before the last tile in module DECOMPRS at address 0050:0008"},
  };
  // Each input runs twice, with no output file and with an old one, as a failure must neither
  // create the file nor touch it.
  for (bool existing : {false, true}) {
    for (const Case& c : cases) {
      std::filesystem::remove("tiles.z80");
      if (existing) WriteFile("tiles.z80", "old tiles");
      WriteFile("packed.z80", c.input);
      EXPECT_EQ(Decompress("packed.z80 tiles.z80"), 1) << c.what;
      // Comparing the whole text also shows that a failure gives one report and nothing else.
      EXPECT_EQ(Transcript(), "\r\n" + std::string(c.report) + "\r\n") << c.what;
      if (existing) {
        EXPECT_EQ(ReadFile("tiles.z80"), "old tiles") << c.what;
        EXPECT_EQ(FilesHere(), (std::vector<std::string>{"packed.z80", "tiles.z80"})) << c.what;
      } else {
        EXPECT_EQ(FilesHere(), (std::vector<std::string>{"packed.z80"})) << c.what;
      }
    }
  }
}

TEST_F(DecompressRunTest, NamesFromTheCommandLine) {
  struct Case {
    const char* command_line;
    const char* report;  // empty: the run succeeds
    // Null where the run fails; it is read only after a success.
    const char* output;
  };
  // A missing second name and an empty one after a space fail alike but at different addresses,
  // 0010 and 0020. In the last case the extra space is skipped and does not become part of the
  // name.
  const Case cases[] = {
      {"", "Bad file name or number in module DECOMPRS at address 0010:0000", nullptr},
      {"packed.z80", "Bad file name or number in module DECOMPRS at address 0010:0000", nullptr},
      {"packed.z80 ", "Bad file name or number in module DECOMPRS at address 0020:0000", nullptr},
      {"packed.z80 a*b", "Bad file name in module DECOMPRS at address 0020:0000", nullptr},
      {"PACKED.Z80 Tiles.z80", "", "Tiles.z80"},  // found whatever its case, created as typed
      {"packed.z80  spaced.z80", "", "spaced.z80"},
  };
  for (const Case& c : cases) {
    WriteFile("packed.z80", kTwoTileSample);
    const int status = Decompress(c.command_line);
    if (*c.report) {
      EXPECT_EQ(status, 1) << c.command_line;
      EXPECT_EQ(Transcript(), "\r\n" + std::string(c.report) + "\r\n") << c.command_line;
      EXPECT_EQ(FilesHere(), (std::vector<std::string>{"packed.z80"})) << c.command_line;
    } else {
      EXPECT_EQ(status, 0) << c.command_line << Transcript();
      EXPECT_EQ(ReadFile(c.output), DecompressedSource(kTwoTiles)) << c.command_line;
      // Leaves packed.z80 alone in the folder, which the listing in a failing case counts on,
      // whatever the order of the cases.
      std::filesystem::remove(c.output);
    }
  }
}

// Works only while the output is built apart from its target and moved there at the end; writing
// in place would destroy input not yet read.
TEST_F(DecompressRunTest, TheSameNameReplacesTheCompressedSource) {
  WriteFile("t.z80", kTwoTileSample);
  EXPECT_EQ(Decompress("t.z80 t.z80"), 0) << Transcript();
  EXPECT_EQ(ReadFile("t.z80"), DecompressedSource(kTwoTiles));
}

// Codes as long as any bits make (a 2-sim tile of eight "0"+row codes, 91
// bits, more than the encoder ever writes) among short ones, so that some
// of them start near the end of what the reader holds at a time.
TEST_F(DecompressRunTest, LongCodesTheEncoderDoesNotWriteAreReadAcrossBlocks) {
  // The fixed seed makes each run of the test use the same tiles.
  std::mt19937 random(12);
  std::vector<Tile> tiles;
  std::string bits;
  // At least 100000 bytes of code. Lengths of 17 and 91 bits leave 1 and 3 over a multiple of 8,
  // so the codes start at varying bit positions.
  while (bits.size() < size_t{8} * 100000) {
    if (random() % 3 == 0) {
      tiles.push_back(Tile{});
      bits +=
          "0"
          "1010101010101010";  // 0-sim, eight blank rows
      continue;
    }
    Tile tile;
    // The header and two references take 3 + 16 bits and the rows 8 * 9, which makes 91. Neither
    // reference is used by a row.
    bits += "110" + testing::TextOfRow(0x18) + testing::TextOfRow(0x3C);
    for (TileRow& row : tile) {
      // Rows lie in 0x40 to 0x7F, so none is solid or equals 0x18 or 0x3C, and the code for other
      // rows is the fitting one.
      row = static_cast<TileRow>(0x40 + random() % 0x40);
      bits += "0" + testing::TextOfRow(row);
    }
    tiles.push_back(tile);
  }
  const std::vector<uint8_t> bytes = testing::BytesOfText(bits);
  // The second line stops after the byte count: the statistics that compress adds are not
  // required.
  std::string source = ";compressed with Quillo Compress\r\n; " + std::to_string(tiles.size()) + " tiles, " +
                       std::to_string(bytes.size()) + " bytes.\r\n";
  for (uint8_t byte : bytes) source += " .db %" + testing::TextOfRow(byte) + "\r\n";
  WriteFile("packed.z80", source);
  ASSERT_EQ(Decompress("packed.z80 tiles.z80"), 0) << Transcript();
  // EXPECT_EQ would put both texts, about two megabytes or more each, into the failure message.
  EXPECT_TRUE(ReadFile("tiles.z80") == DecompressedSource(tiles));
}

// An input that goes on after `start` with `filler` bytes, and counts what
// it hands out. It ends after 64 blocks, so that a reader that reads on
// fails the test instead of hanging it.
struct EndlessInput {
  std::string start;
  char filler;
  // Also the position in the stream, which decides between `start` and `filler`.
  size_t served = 0;

  size_t Read(uint8_t* buffer, size_t size) {
    if (served >= 64 * LineReader::kBlockSize) return 0;
    // Fills the whole request, so until the end no short read can be what stops the reader.
    for (size_t i = 0; i < size; ++i)
      buffer[i] = static_cast<uint8_t>(served + i < start.size() ? start[served + i] : filler);
    served += size;
    return size;
  }
};

TEST(DecompressLinesTest, ALineLongerThanAnyValidOneIsRefusedWithoutReadingOn) {
  struct Case {
    const char* what;
    std::string start;
    char filler;
    Failure failure;
    uint16_t line;
  };
  const std::string header = std::string(kTwoTileSample).substr(0, std::string(kTwoTileSample).find(" .db"));
  const Case cases[] = {
      {"NUL bytes from the start", "", '\0', Failure::kBadCompressedSource, 1},
      {"the first line going on", ";compressed with Quillo Compress", ' ', Failure::kBadCompressedSource, 1},
      // Its start alone would pass: the counts are all that is checked.
      {"the second line going on", ";compressed with Quillo Compress\r\n; 2 tiles, 6 bytes.", ' ',
       Failure::kBadCompressedSource, 2},
      {"a data line going on", header + " .db %0101", '0', Failure::kBadDataLine, 3},
      {"carriage returns after a data line", header + " .db %01010101", '\r', Failure::kBadDataLine, 3},
  };
  for (const Case& c : cases) {
    EndlessInput input{c.start, c.filler};
    CompressedSource source([&](uint8_t* buffer, size_t size) { return input.Read(buffer, size); });
    // No RunTool here: the exception is caught directly, to check its fields instead of the
    // report's text.
    try {
      source.ReadHeader();
      // Reached only by the two data line cases; the others must already fail in ReadHeader.
      source.DecodeTiles([](std::span<const uint8_t>) {});
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.failure, c.failure) << c.what;
      EXPECT_EQ(failure.operation, kOpDecode) << c.what;
      EXPECT_EQ(failure.detail, c.line) << c.what;
    }
    // Requests are filled whole, so this allows one full block at most: the line is refused on
    // what that block holds.
    EXPECT_LE(input.served, LineReader::kBlockSize) << c.what;
  }
}

// Data lines taken in runs against the plain reading of each line, on text
// of data lines with either line end, lines that only look like one, and
// reads of any size: the runs take only what the plain rule takes, with the
// same bytes and line numbers, and leave the rest to Next().
TEST(DecompressLinesTest, DataLinesTakenInRunsReadAsLineByLine) {
  constexpr size_t kDataLineLength = 14;  // " .db %" and eight digits, as the decoder reads them
  constexpr int kLines = 12000;
  std::mt19937 random(17);
  const std::vector<std::string> odd_lines = {" .db %0101201\r\n",
                                              " .db %0101010\r\n",
                                              " .db %010101011\r\n",
                                              " .db %01010101\r\r\n",
                                              "\t.db %01010101\r\n",
                                              " .DB %01010101\n",
                                              "\r\n",
                                              "\n",
                                              " .db %01010101 \r\n",
                                              std::string(200, '0') + "\n"};
  for (int round = 0; round < 20; ++round) {
    std::string text;
    for (int i = 0; i < kLines; ++i) {
      // About 240 of the 12000 lines are odd ones, enough to interrupt the runs often while most
      // lines stay valid.
      if (random() % 50 == 0) {
        text += odd_lines[random() % odd_lines.size()];
        continue;
      }
      text += " .db %" + testing::TextOfRow(static_cast<TileRow>(random())) + (random() % 8 ? "\r\n" : "\n");
    }
    // Mostly whole blocks, now and then a short read.
    auto reader = [&, done = size_t{0}, seed = random()](uint8_t* buffer, size_t size) mutable {
      // Seed and position belong to the lambda, so a copy of it reads the text from its own place,
      // and reading draws nothing from `random`.
      seed = seed * 1103515245 + 12345;
      // One read in four or so is cut to between 1 and 40 bytes. A data line is 15 or 16 bytes
      // with its end, so many of these reads stop inside a line.
      if ((seed >> 16) % 4 == 0) size = std::min<size_t>(size, 1 + (seed >> 8) % 40);
      const size_t count = std::min(size, text.size() - done);
      std::memcpy(buffer, text.data() + done, count);
      done += count;
      return count;
    };
    LineReader fast(reader), plain(reader);
    uint8_t bytes[64];
    int64_t taken = 0;
    while (true) {
      // Asks for 1 to 64 bytes, never more than the buffer holds.
      const size_t count = fast.TakeDataLines(bytes, 1 + random() % sizeof bytes);
      taken += static_cast<int64_t>(count);
      // The plain reader catches up line by line, and each line must give the byte the run gave.
      for (size_t i = 0; i < count; ++i) {
        const auto line = plain.Next(kDataLineLength);
        ASSERT_TRUE(line.has_value()) << "round " << round;
        ASSERT_EQ(DataLineByte(*line), bytes[i]) << "round " << round << ", line " << plain.LineNumber();
      }
      ASSERT_EQ(fast.LineNumber(), plain.LineNumber()) << "round " << round;
      // Only when a run takes nothing do both readers use Next(). The line there may be odd or
      // valid, so the results are compared with each other and not with a fixed answer.
      if (count > 0) continue;
      const auto fast_line = fast.Next(kDataLineLength);
      const auto plain_line = plain.Next(kDataLineLength);
      ASSERT_EQ(fast_line, plain_line) << "round " << round << ", line " << plain.LineNumber();
      // The comparison above has shown that the fast reader is at its end too.
      if (!plain_line) break;
      ASSERT_EQ(fast.TooLong(), plain.TooLong());
      // The rest of a line too long to read is not read: both go on past it.
      if (plain.TooLong()) {
        // The work is in the condition: pieces are read until one is not too long or the input
        // ends. The line number check of the next pass shows whether both readers stopped at the
        // same place.
        while (fast.Next(kDataLineLength) && fast.TooLong()) {
        }
        while (plain.Next(kDataLineLength) && plain.TooLong()) {
        }
      }
    }
    // Without this, a TakeDataLines that took nothing would pass. Some 11760 lines a round are
    // valid, and more than 9000 must come through runs.
    EXPECT_GT(taken, kLines * 3 / 4) << "round " << round;
  }
}

// The real programs, as a build script runs them, in the test's folder.
class DecompressBinaryTest : public DecompressRunTest {
 protected:
  // `keys` is the input typed to the program; of the three tools only compress is given any here.
  static testing::Result RunProgram(const char* program, const std::vector<std::string>& args,
                                    const std::string& keys = "") {
    return testing::RunProcess({.program = program, .args = args, .keys = keys});
  }
};

TEST_F(DecompressBinaryTest, BinaryTilesGoRoundTheThreeTools) {
  std::mt19937 random(7);
  std::vector<Tile> tiles(300);
  std::string binary;
  for (Tile& tile : tiles) {
    for (TileRow& row : tile) {
      // Two thirds of the rows are 0x18 or the solid 0xFF, so 0x18 often repeats within a tile and
      // becomes a reference, while the random rows are mostly written out in full.
      row = random() % 3 == 0 ? static_cast<TileRow>(random())
                              : static_cast<TileRow>(random() % 2 ? 0x18 : 0xFF);
      binary.push_back(static_cast<char>(row));
    }
  }
  WriteFile("tiles.bin", binary);
  // Each tool reads what the one before it wrote, so a failure here ends the test.
  ASSERT_EQ(RunProgram(QUILLO_TALVEN_BINARY, {"tiles.bin", "tiles.z80"}).status, 0);
  ASSERT_EQ(RunProgram(QUILLO_COMPRESS_BINARY, {"tiles.z80", "packed.z80"}, "\r\r").status, 0);
  const testing::Result decompressed = RunProgram(QUILLO_DECOMPRESS_BINARY, {"packed.z80", "back.z80"});
  ASSERT_EQ(decompressed.status, 0);
  EXPECT_EQ(decompressed.output, "");
  // Compared with the tiles first made, so an error in any of the three tools shows.
  EXPECT_EQ(ReadFile("back.z80"), DecompressedSource(tiles));
}

TEST_F(DecompressBinaryTest, AFailureEndsWithStatusOneAndTheReport) {
  WriteFile("packed.z80", std::string(kTwoTileSample).substr(0, 100));
  WriteFile("back.z80", "old tiles");
  const testing::Result result = RunProgram(QUILLO_DECOMPRESS_BINARY, {"packed.z80", "back.z80"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "\r\nCompressed tile source cut short in module DECOMPRS at address 0050:0003\r\n");
  EXPECT_EQ(ReadFile("back.z80"), "old tiles");
}

TEST_F(DecompressBinaryTest, AnEndlessOrHugeFirstLineIsRefusedAtOnce) {
  // Read to its end, the sparse file would take minutes, /dev/zero for ever.
  std::vector<std::string> inputs = {"/dev/zero"};
  // Made before the resize is tried, so the folder holds this file even where the resize fails,
  // and the listing below expects it either way.
  WriteFile("huge.z80", "");
  std::error_code error;
  // The overload with an error code does not throw, so a file system that refuses 1 TiB only drops
  // this input.
  std::filesystem::resize_file("huge.z80", uint64_t{1} << 40, error);
  if (!error) inputs.push_back("huge.z80");
  for (const std::string& input : inputs) {
    const testing::Result result = RunProgram(QUILLO_DECOMPRESS_BINARY, {input, "out.z80"});
    EXPECT_EQ(result.status, 1) << input;
    EXPECT_EQ(result.output, "\r\nNot a compressed tile source in module DECOMPRS at address 0050:0001\r\n")
        << input;
    EXPECT_EQ(FilesHere(), std::vector<std::string>{"huge.z80"}) << input;
  }
  // Comes after the loop, so /dev/zero has been checked before the test is marked as skipped.
  if (error)
    GTEST_SKIP() << "only /dev/zero: this file system takes no sparse file of 1 TiB (" << error.message()
                 << ")";
}

// Looks at the help text alone and runs no tool, so it needs no fixture.
TEST(DecompressHelpTest, SaysHowToCallItAndWhereTheManualIs) { testing::ExpectHelpText(kDecompressInfo); }

}  // namespace
}  // namespace quillo
