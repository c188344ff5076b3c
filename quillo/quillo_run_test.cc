/*
 * Runs the verbs wholly in memory and compares their output with text and bytes built by separate
 * reference code. Most tests make random tiles from a fixed seed, turn them into one input form,
 * pass them through RunOn and compare the output or the RunSummary. RunOnFiles does the same for
 * runs with several outputs, and RunFailureOf catches the failure of a run that must be refused.
 * What one verb writes is often read back by the bin verb, so writers and readers are held to each
 * other as well as to the references.
 */
#include "quillo/quillo_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/tile_index.h"
#include "platform/failure.h"
#include "testing/compress_transcripts.h"
#include "testing/random_tiles.h"
#include "testing/reference_scan.h"
#include "testing/reference_tile_code.h"
#include "testing/run_failure.h"
#include "testing/tile_source_text.h"
#include "tiles/tile_text.h"

namespace quillo {
namespace {

using testing::RunFailureOf;

// An input held in memory, read at its places, or in order as a pipe is.
InputBytes MemoryInput(const std::string& name, const std::string& bytes, bool as_pipe = false) {
  // Sets either `read` alone or `length` with `read_at`, the two shapes InputBytes allows, so that
  // both ways of reading can be tested on the same bytes.
  InputBytes input;
  input.name = name;
  // Shared with the callbacks, which are called after this function has returned and its arguments
  // may be gone.
  auto data = std::make_shared<std::string>(bytes);
  if (as_pipe) {
    // The place reached lives outside the callback, so a copy of the callback goes on from where
    // the other stopped.
    auto at = std::make_shared<size_t>(0);
    input.read = [data, at](uint8_t* buffer, size_t size) {
      // A pipe gives little at a time.
      const size_t n = std::min({size, data->size() - *at, size_t{1000}});
      std::memcpy(buffer, data->data() + *at, n);
      *at += n;
      // Gives 0 once all the bytes are taken, which marks the end of the input.
      return n;
    };
  } else {
    input.length = data->size();
    input.read_at = [data](uint8_t* buffer, size_t size, uint64_t offset) {
      // An offset at or past the end gives 0 bytes; without that test the unsigned subtraction
      // would wrap to a huge size.
      const size_t n = offset >= data->size() ? 0 : std::min<size_t>(size, data->size() - offset);
      std::memcpy(buffer, data->data() + offset, n);
      return n;
    };
  }
  return input;
}

struct Ran {
  std::string output;
  RunSummary summary;
};

// Gives RunVerb a single output, so it suits options for which OutputNames names one file. A pack
// with a separate index or header file writes to outputs[1] too and has to go through RunOnFiles.
Ran RunOn(Options options, const std::string& name, const std::string& bytes, bool as_pipe = false) {
  Ran ran;
  options.input = name;
  const WriteBytes outputs[] = {[&](std::string_view b) { ran.output += b; }};
  RunVerb(options, MemoryInput(name, bytes, as_pipe), outputs, ran.summary);
  return ran;
}

// The run's outputs, one for each of OutputNames' files.
std::vector<std::string> RunOnFiles(Options options, const std::string& name, const std::string& bytes) {
  options.input = name;
  // Sized once and not changed afterwards, because each callback below keeps a reference to its
  // own string in it.
  std::vector<std::string> written(OutputNames(options).size());
  std::vector<WriteBytes> outputs;
  outputs.reserve(written.size());
  for (std::string& each : written) outputs.emplace_back([&each](std::string_view b) { each += b; });
  RunSummary summary;
  RunVerb(options, MemoryInput(name, bytes), outputs, summary);
  return written;
}

// Leaves the other options at their defaults; the tests then set what they need on the result.
Options VerbOptions(Verb verb, Syntax syntax = Syntax::kGnu) {
  Options options;
  options.verb = verb;
  options.syntax = syntax;
  return options;
}

// The caller's seed fixes the generator's sequence, so a test that fails meets the same tiles when
// it is run again.
std::vector<Tile> RandomTiles(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Tile> tiles(count);
  for (Tile& tile : tiles) tile = testing::RandomTile(random);
  return tiles;
}

// Eight bytes a tile with nothing between, the form the bin verb writes: 3 tiles make 24 bytes.
std::string BinaryOf(const std::vector<Tile>& tiles) {
  std::string bytes;
  for (const Tile& tile : tiles) bytes += AsText(tile);
  return bytes;
}

// What compress writes for these tiles, from the plain reference of the code.
std::string ReferencePacked(const std::vector<Tile>& tiles) {
  const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
  // The count in bits is the stream's whole bytes times 8, as WritePacked also pads its stream to
  // a byte before taking the size.
  std::string text =
      PackedHeader(Syntax::kGnu, static_cast<int64_t>(tiles.size()), static_cast<int64_t>(stream.size()) * 8);
  // Each data line is 16 characters: " .db %" is 6, the digits 8 and the line end 2. Tests below
  // cut and change lines by that length.
  for (uint8_t byte : stream) text += " .db %" + testing::TextOfRow(byte) + "\r\n";
  return text;
}

TEST(QuilloRunTest, PackWritesWhatCompressWritesFromEveryForm) {
  const std::vector<Tile> tiles = RandomTiles(300, 1);
  const std::string expected = ReferencePacked(tiles);
  const std::string source = testing::TalvenSource(tiles);
  // The expected output serves as an input as well: unpacking a packed source and packing it again
  // must give the same bytes.
  const std::string& packed = expected;
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    bool as_pipe;
  };
  const Case cases[] = {
      {"tile source", "t.z80", source, false},
      {"tile source through a pipe", "-", source, true},
      {"binary tiles", "t.bin", BinaryOf(tiles), false},
      {"binary tiles through a pipe, named by --from", "-", BinaryOf(tiles), true},
      {"a packed source", "p.z80", packed, false},
  };
  for (const Case& c : cases) {
    Options options = VerbOptions(Verb::kPack);
    // Through a pipe the name is "-", so neither a .bin ending nor a first line tells that the
    // bytes are tiles, and the form has to be named. The tile source, known here by its leading
    // ";", is left to detection.
    if (c.name == "-" && c.bytes[0] != ';') options.from = InputForm::kBin;
    const Ran ran = RunOn(options, c.name, c.bytes, c.as_pipe);
    EXPECT_EQ(ran.output, expected) << c.what;
    EXPECT_EQ(ran.summary.stats.tiles, 300) << c.what;
    // Each tile must be counted in exactly one class, so the classes add up to the number of
    // tiles.
    int64_t classes = 0;
    for (int64_t each : ran.summary.stats.classes) classes += each;
    EXPECT_EQ(classes, 300) << c.what;
  }
}

TEST(QuilloRunTest, TheFormIsReadFromTheInput) {
  struct Case {
    std::string name;
    std::string start;
    InputForm form;
  };
  // The cases fix the order of the tests: PNG signature, then packed first line, then the name,
  // then tile source as what remains. So "a.bin" with a packed first line is packed, "a.bin.z80"
  // does not count as .bin, and one space after the ";" is enough to make the line an ordinary
  // comment.
  const Case cases[] = {
      {"a.png", "\x89PNG\r\n\x1a\n....", InputForm::kPng},
      {"a.z80", "\x89PNG\r\n\x1a\n....", InputForm::kPng},  // the signature wins over the name
      {"a.z80", ";compressed with Quillo Compress\r\n; 1 tiles", InputForm::kPacked},
      {"a.z80", ";compressed with Quillo Compress\n", InputForm::kPacked},
      {"a.h", "//compressed with Quillo Compress\r\n", InputForm::kPacked},
      {"a.bin", ";compressed with Quillo Compress", InputForm::kPacked},
      {"a.BIN", "\x18\x3c", InputForm::kBin},
      {"a.bin.z80", "\x18\x3c", InputForm::kSource},
      {"a.z80", "; compressed with Quillo Compress", InputForm::kSource},
      {"-", "", InputForm::kSource},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectForm(c.name, c.start), c.form) << c.name << " " << c.start;
}

// Lines each ending in `end`.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Tile source can hold its rows as % digits or as C's 0x lines, and a wrong choice between them
// would silently give other tiles. The cases put signs of C where they must not decide, and
// variants of real C output where they must.
TEST(QuilloRunTest, ATileSourceIsCOnlyWhenItsDataAreHexLines) {
  const std::vector<Tile> tiles = RandomTiles(3, 9);
  const std::string c = RunOn(VerbOptions(Verb::kSource, Syntax::kC), "t.bin", BinaryOf(tiles)).output;
  std::string c_lf = c;
  std::erase(c_lf, '\r');
  // Replaces the first line, up to its carriage return, by a block comment and keeps the rest of
  // the C source.
  const std::string c_block_comment = "/* tiles */" + c.substr(c.find('\r'));
  // Eight equal rows make exactly one tile.
  const std::vector<std::string> rows(8, " .db %00111100 ; r");
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string bytes;
    bool hex;  // read by its 0x lines; else by the scan, as compress reads it
  };
  const Case cases[] = {
      {"a C comment first", "// hdr\n" + Lines(rows), false},
      {"a C comment first, CR LF", Lines({"// hdr"}, "\r\n") + Lines(rows, "\r\n"), false},
      {"a byte order mark and a C comment first", bom + "// hdr\n" + Lines(rows), false},
      {"C in comments", Lines({";const unsigned char t[] = {", ";  0x3c,", "// 0x3c,"}) + Lines(rows), false},
      {"0x in comments",
       Lines(std::vector<std::string>(4, " .db %00111100 ; 0x3c,")) +
           Lines(std::vector<std::string>(4, "  0x18, // %00011000")),
       false},
      {"C data lines after the rows", Lines(rows) + Lines(std::vector<std::string>(8, "  0x18,")), false},
      {"C", c, true},
      {"C, LF alone", c_lf, true},
      {"C, a block comment first", c_block_comment, true},
      {"C, a byte order mark first", bom + c, true},
      {"C, a row in a comment", "// %00111100\r\n" + c, false},
      // Lines of several bytes are packed data, not rows.
      {"C lines of several bytes", Lines(std::vector<std::string>(8, "  0x3c, 0x18,")), false},
  };
  for (const Case& each : cases) {
    std::vector<Tile> expected = tiles;
    if (!each.hex) {
      const std::vector<TileRow> found = testing::ReferenceRows(each.bytes);
      // The division drops rows that do not fill a tile, as the verbs do: 19 rows give 2 tiles and
      // leave 3 rows out.
      expected.assign(found.size() / 8, Tile{});
      // Row i goes to tile i / 8 at row i % 8, so row 13 is row 5 of tile 1.
      for (size_t i = 0; i < expected.size() * 8; ++i) expected[i / 8][i % 8] = found[i];
    }
    for (const bool as_pipe : {false, true}) {
      EXPECT_EQ(RunOn(VerbOptions(Verb::kBin), "t.z80", each.bytes, as_pipe).output, BinaryOf(expected))
          << each.what << (as_pipe ? ", through a pipe" : "");
    }
    // Packing the same text must find the same tiles, so that the choice of form does not depend
    // on the verb.
    EXPECT_EQ(RunOn(VerbOptions(Verb::kPack), "t.z80", each.bytes).output, ReferencePacked(expected))
        << each.what;
  }
}

// The written text is always read under the name "t.z80", so the reader has to find its way by the
// content, whatever the syntax.
TEST(QuilloRunTest, EverySyntaxIsReadBackAsItWasWritten) {
  const std::vector<Tile> tiles = RandomTiles(70, 2);
  const std::string binary = BinaryOf(tiles);
  for (const SyntaxForm& syntax : kSyntaxes) {
    for (Verb verb : {Verb::kPack, Verb::kSource}) {
      for (const bool labelled : {false, true}) {
        Options options = VerbOptions(verb, syntax.syntax);
        if (labelled) options.label = "sprites";
        // Adds the index block and its own label after the data, which the reader must not take
        // for tiles.
        if (labelled && verb == Verb::kPack) options.index = 4;
        const std::string written = RunOn(options, "t.bin", binary).output;
        const Ran back = RunOn(VerbOptions(Verb::kBin), "t.z80", written);
        EXPECT_EQ(back.output, binary)
            << syntax.name << " " << VerbName(verb) << (labelled ? " labelled" : "");
      }
    }
  }
}

TEST(QuilloRunTest, LabelsAndCountsStandWhereEachSyntaxWantsThem) {
  const std::vector<Tile> tiles = RandomTiles(2, 3);
  // Worked out from the reference stream, since the length depends on the random tiles.
  const std::string size = std::to_string(testing::ReferenceStream(tiles).size());
  struct Case {
    Syntax syntax;
    Verb verb;
    std::string before_data;
    std::string after_data;
  };
  // A packed block's size: an assembler's label after it, C's constant
  // before it.
  const Case cases[] = {
      {Syntax::kGnu, Verb::kPack, "font_TILES = 2\r\nfont:\r\n .db %", "\r\nfont_END:\r\n"},
      {Syntax::kPasmo, Verb::kPack, "font_TILES: EQU 2\r\nfont:\r\n db %", "\r\nfont_END:\r\n"},
      {Syntax::kC, Verb::kPack,
       "#define font_TILES 2\r\n#define font_SIZE " + size + "\r\nconst unsigned char font[] = {\r\n  0x",
       ",\r\n};\r\n"},
      // The count of a source is known at its end: its constant comes last.
      {Syntax::kGnu, Verb::kSource, "font:\r\n; Tile 0\r\n", "\r\nfont_TILES = 2\r\n"},
      {Syntax::kC, Verb::kSource, "const unsigned char font[] = {\r\n// Tile 0\r\n              0x",
       ",\r\n};\r\n#define font_TILES 2\r\n"},
  };
  for (const Case& c : cases) {
    Options options = VerbOptions(c.verb, c.syntax);
    options.label = "font";
    const std::string out = RunOn(options, "t.bin", BinaryOf(tiles)).output;
    // Each expected text runs on into the first data line, to its "%" or "0x", or to the first
    // tile's comment, which shows that nothing stands between the label and what it names.
    EXPECT_NE(out.find(c.before_data), std::string::npos) << NameOf(c.syntax) << "\n" << out;
    EXPECT_TRUE(out.ends_with(c.after_data)) << NameOf(c.syntax) << "\n" << out;
  }
}

TEST(QuilloRunTest, SourceLaysTilesOutAsTalvenAndDecompressDo) {
  const std::vector<Tile> tiles = RandomTiles(20, 4);
  const std::string from_binary = RunOn(VerbOptions(Verb::kSource), "my tiles.bin", BinaryOf(tiles)).output;
  EXPECT_EQ(from_binary, ";my tiles.bin\r\n; Generated by TALVEN\r\n" + testing::TileLines(tiles));
  const std::string from_packed = RunOn(VerbOptions(Verb::kSource), "p.z80", ReferencePacked(tiles)).output;
  EXPECT_EQ(from_packed, ";p.z80\r\n; 20 tiles\r\n" + testing::TileLines(tiles));
}

TEST(QuilloRunTest, BinaryInputTakesWholeTilesAndCountsWhatIsLeftOut) {
  const std::string binary = BinaryOf(RandomTiles(3, 5)) + "abc";
  const Ran ran = RunOn(VerbOptions(Verb::kBin), "t.bin", binary);
  // The input is 27 bytes: 24 for the three tiles, then 3 that cannot make a tile and are counted
  // instead of failing the run.
  EXPECT_EQ(ran.output, binary.substr(0, 24));
  EXPECT_EQ(ran.summary.bytes_left_out, 3);
}

TEST(QuilloRunTest, EmptyInputsGiveHeadersOnly) {
  // With no tiles there is nothing to divide by, so "(no tiles)" stands where the ratio would.
  EXPECT_EQ(RunOn(VerbOptions(Verb::kPack), "t.bin", "").output,
            ";compressed with Quillo Compress\r\n; 0 tiles, 0 bytes.   0 bytes saved.   (no tiles)\r\n");
  Options c = VerbOptions(Verb::kPack, Syntax::kC);
  const std::string empty_c = RunOn(c, "t.bin", "").output;
  // C takes no empty array: one byte stands in, and reads back as nothing.
  EXPECT_NE(empty_c.find("{\r\n  0x00, // no data"), std::string::npos) << empty_c;
  EXPECT_EQ(RunOn(VerbOptions(Verb::kBin), "t.z80", empty_c).output, "");
  // The constant gives the length of the stream, which is 0, though the array holds a byte.
  EXPECT_NE(empty_c.find("#define tiles_SIZE 0\r\n"), std::string::npos) << empty_c;
}

TEST(QuilloRunTest, CPackedDataStandsSixteenBytesALine) {
  const std::vector<Tile> tiles = RandomTiles(40, 9);
  const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
  const std::string packed = RunOn(VerbOptions(Verb::kPack, Syntax::kC), "t.bin", BinaryOf(tiles)).output;
  std::string expected = "const unsigned char tiles[] = {\r\n";
  // A line opens with two spaces at every sixteenth byte and the others follow after one. It
  // closes after its sixteenth byte or the last of all, so 20 bytes would make a line of 16 and a
  // line of 4.
  for (size_t at = 0; at < stream.size(); ++at) {
    expected += at % 16 == 0 ? "  " : " ";
    // The high four bits pick the first digit and the low four the second: 0x3c gives '3' and 'c'.
    expected += "0x" + std::string(1, "0123456789abcdef"[stream[at] >> 4]) +
                "0123456789abcdef"[stream[at] & 15] + ",";
    if (at % 16 == 15 || at + 1 == stream.size()) expected += "\r\n";
  }
  expected += "};\r\n";
  EXPECT_TRUE(packed.ends_with(expected)) << packed;
  // Checks the test itself: if other tiles gave a length divisible by 16, the short last line
  // would no longer be covered.
  ASSERT_NE(stream.size() % 16, 0u) << "a last line that is not full";
}

TEST(QuilloRunTest, APackedSourceReadsAlikeWhereverItsLinesAreCut) {
  // An indexed stream (the reader keeps its bytes to check the index), its
  // data lines in several forms, read whole and through a pipe that cuts
  // them every 1000 bytes.
  const std::vector<Tile> tiles = RandomTiles(900, 8);
  Options options = VerbOptions(Verb::kPack);
  options.label = "t";
  options.index = 4;
  const std::string packed = RunOn(options, "t.bin", BinaryOf(tiles)).output;
  std::string mixed;
  size_t line = 0;
  for (size_t at = 0; at < packed.size(); ++line) {
    // Relies on every line ending in a line feed, the last one too; otherwise find gives npos,
    // `end` wraps to 0 and the loop starts over.
    const size_t end = packed.find('\n', at) + 1;
    std::string text = packed.substr(at, end - at);
    at = end;
    if (line % 7 == 3) text.erase(text.size() - 2, 1);                     // LF alone
    if (line % 11 == 5 && text.starts_with(" .db")) text.insert(0, "\t");  // another indent
    if (line % 13 == 6 && text.starts_with(" .db")) mixed += "; a comment\r\n";
    mixed += text;
  }
  for (const bool as_pipe : {false, true}) {
    const Ran ran = RunOn(VerbOptions(Verb::kBin), "p.z80", mixed, as_pipe);
    EXPECT_EQ(ran.output, BinaryOf(tiles)) << (as_pipe ? "through a pipe" : "whole");
  }
}

TEST(QuilloRunTest, ABadPackedSourceIsReportedWithItsLine) {
  const std::string packed = ReferencePacked(RandomTiles(2, 6));
  const std::string header = packed.substr(0, packed.find(" .db"));
  // The number of line feeds is the number of lines, so line(0) names the last line of the whole
  // source and line(1) the one after it.
  const auto line = [&](int after_last) {
    return "line " + std::to_string(std::count(packed.begin(), packed.end(), '\n') + after_last) + ": ";
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"no counts", ";compressed with Quillo Compress\r\nhello\r\n",
       "line 2: not the tile and byte counts of a packed source"},
      {"cut short", packed.substr(0, packed.size() - 16),
       line(0) + "the file ends before the data it states"},
      {"a bad data line", header + " .db %0101010\r\n", "line 3: not a data line"},
      {"too few bits", ";compressed with Quillo Compress\r\n; 2 tiles, 1 bytes.\r\n .db %01010101\r\n",
       "line 4: the data ends before the last tile"},
      {"data after the data", packed + " .db %00000000\r\n", line(1) + "data after the stated data lines"},
      {"a line of something else", packed + "  ld a,b\r\n", line(1) + "not a line of a packed source"},
  };
  for (const Case& c : cases) {
    const RunFailure failure = RunFailureOf([&] { RunOn(VerbOptions(Verb::kBin), "p.z80", c.bytes); });
    EXPECT_EQ(MessageOf(failure), c.message) << c.what;
    EXPECT_EQ(failure.file, "p.z80") << c.what;
  }
  // C's lines hold several bytes: one more than stated on its last line.
  std::string c_packed =
      RunOn(VerbOptions(Verb::kPack, Syntax::kC), "t.bin", BinaryOf(RandomTiles(2, 6))).output;
  // Goes in after the last byte and before its closing comma, so the line count stays the same and
  // the surplus is found within a line.
  c_packed.insert(c_packed.rfind(",\r\n};"), ", 0x00");
  const RunFailure failure = RunFailureOf([&] { RunOn(VerbOptions(Verb::kBin), "p.c", c_packed); });
  // Two comment lines, the two constants and the array's opening come first, which makes the data
  // line the sixth.
  EXPECT_EQ(MessageOf(failure), "line 6: data after the stated data lines") << c_packed;
}

TEST(QuilloRunTest, AWrongIndexIsReported) {
  Options options = VerbOptions(Verb::kPack);
  options.label = "t";
  // One entry a tile, so entry 1 belongs to tile 1 and the message can be foretold.
  options.index = 1;
  std::string packed = RunOn(options, "t.bin", BinaryOf(RandomTiles(4, 7))).output;
  // The second entry's low byte: the line after "t_INDEX:", the log2 line
  // and the first entry's two lines.
  const size_t index_at = packed.find("t_INDEX:\r\n");
  // Stops here if the label is missing, as the offsets below would mean nothing.
  ASSERT_NE(index_at, std::string::npos);
  // Skips three lines of 16 characters each.
  const size_t entry = index_at + std::string("t_INDEX:\r\n").size() + size_t{3} * 16;
  // The digits stand at 6 to 13 of the line, so this flips the lowest bit and moves the entry by
  // one.
  packed[entry + 13] = packed[entry + 13] == '0' ? '1' : '0';
  const RunFailure failure = RunFailureOf([&] { RunOn(VerbOptions(Verb::kBin), "p.z80", packed); });
  EXPECT_TRUE(MessageOf(failure).starts_with("the index does not match the tiles: index entry 1 (tile 1)"))
      << MessageOf(failure);
}

TEST(QuilloRunTest, AStreamTooLongToIndexIsRefusedBeforeAnythingIsWritten) {
  Options options = VerbOptions(Verb::kPack);
  options.index = 8;
  // Raw tiles at 67 bits: 979 of them pass bit 65,535.
  std::vector<Tile> tiles(1000);
  for (size_t t = 0; t < tiles.size(); ++t) {
    // Even tiles hold rows 1 to 8 and odd ones 9 to 16, so no row comes twice in a tile or returns
    // in the next one.
    for (size_t r = 0; r < 8; ++r) tiles[t][r] = static_cast<TileRow>(1 + r + 8 * (t % 2));
  }
  // RunVerb is called directly because RunOn would not hand back what had been written before a
  // failure.
  std::string written;
  const RunFailure failure = RunFailureOf([&] {
    options.input = "raw.bin";
    RunSummary summary;
    const WriteBytes outputs[] = {[&](std::string_view b) { written += b; }};
    RunVerb(options, MemoryInput("raw.bin", BinaryOf(tiles)), outputs, summary);
  });
  // 978 tiles take 978 * 67 = 65,526 bits and one more makes 65,593. The whole stream, 67,000
  // bits, is short enough for WritePacked to hold, so the message can say how many tiles would
  // fit.
  EXPECT_NE(MessageOf(failure).find("the first 978 tiles"), std::string::npos) << MessageOf(failure);
  // WritePacked builds the index before it hands any block to an output, and this keeps that
  // order.
  EXPECT_EQ(written, "");
}

// The bytes of a packed source's data lines, a string for each label's
// block.
std::map<std::string, std::string> DataLineBytes(const std::string& source) {
  std::map<std::string, std::string> blocks;
  // Stays in force until the next label line; data before any label is kept under the empty name.
  std::string label;
  for (size_t at = 0; at < source.size();) {
    // Needs "\r\n" at the end of each line, which is how the text syntaxes are written here.
    const size_t end = source.find("\r\n", at);
    const PackedLine line = ClassifyPackedLine(std::string_view(source).substr(at, end - at));
    if (line.kind == PackedLine::kLabel) label = line.name;
    if (line.kind == PackedLine::kData)
      blocks[label].append(line.bytes.begin(), line.bytes.begin() + line.count);
    at = end + 2;
  }
  return blocks;
}

TEST(QuilloRunTest, TheBinarySyntaxIsThePackedBytesAlone) {
  // An index beside a stream short enough for one, and a stream long
  // enough for several of the reader's chunks.
  for (const auto& [count, index] : {std::pair<size_t, bool>{600, true}, {9000, false}}) {
    const std::vector<Tile> tiles = RandomTiles(count, 10);
    const std::string binary = BinaryOf(tiles);
    Options text = VerbOptions(Verb::kPack);
    text.label = "t";
    Options bytes = VerbOptions(Verb::kPack);
    bytes.packed_bytes = true;
    bytes.output = "t.packed";
    if (index) {
      // The text run keeps its index in the one output, under t_INDEX, while the bytes run needs a
      // second file for it, so that run alone sets index_out.
      text.index = bytes.index = 4;
      bytes.index_out = "t.index";
    }
    const auto lines = DataLineBytes(RunOn(text, "t.bin", binary).output);
    const std::vector<std::string> files = RunOnFiles(bytes, "t.bin", binary);
    // Ends the test on a wrong count, before files[1] is read.
    ASSERT_EQ(files.size(), index ? 2u : 1u);
    EXPECT_EQ(files[0], lines.at("t")) << count;
    if (index) {
      EXPECT_EQ(files[1], lines.at("t_INDEX"));
    }
    // The two runs share the same packing code and could be wrong together; the reference stream
    // is a check from outside it.
    const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
    EXPECT_EQ(files[0], std::string(stream.begin(), stream.end())) << count;

    // Read back, whole and through a pipe: the stream runs to its last byte.
    Options back = VerbOptions(Verb::kBin);
    // Bare packed bytes have no first line to be known by, so the form has to be given.
    back.from = InputForm::kPackedBin;
    for (const bool as_pipe : {false, true}) {
      const Ran ran = RunOn(back, "t.packed", files[0], as_pipe);
      EXPECT_EQ(ran.output, binary) << count << (as_pipe ? " through a pipe" : "");
      EXPECT_EQ(ran.summary.stats.tiles, static_cast<int64_t>(count));
    }
  }
  Options back = VerbOptions(Verb::kBin);
  back.from = InputForm::kPackedBin;
  // No bytes at all are a valid stream of no tiles, not a tile cut short.
  EXPECT_EQ(RunOn(back, "t.packed", "").output, "");
}

TEST(QuilloRunTest, PackedBytesThatEndInsideATileAreRefused) {
  const std::vector<uint8_t> stream = testing::ReferenceStream(RandomTiles(5, 11));
  const std::string whole(stream.begin(), stream.end());
  Options back = VerbOptions(Verb::kBin);
  back.from = InputForm::kPackedBin;
  // A byte short, or one more: more than the last byte's filling is left.
  for (const std::string& bytes : {whole.substr(0, whole.size() - 1), whole + '\0', whole + '\xff'}) {
    const RunFailure failure = RunFailureOf([&] { RunOn(back, "t.packed", bytes); });
    EXPECT_EQ(MessageOf(failure), "the packed bytes end inside a tile") << bytes.size();
  }
}

TEST(QuilloRunTest, TheHeaderDeclaresWhatTheDataFileDefines) {
  const std::vector<Tile> tiles = RandomTiles(5, 12);
  const std::vector<uint8_t> stream = testing::ReferenceStream(tiles);
  // Built with the same step as options.index, to know the size the header must state.
  const std::vector<uint8_t> index = BuildTileIndex(stream, 5, 2);
  Options options = VerbOptions(Verb::kPack, Syntax::kC);
  options.label = "art";
  options.index = 2;
  // The two files have different folders, yet the #include below must hold the bare name. Nothing
  // is made on disk, as the outputs are strings.
  options.output = "out/art.c";
  options.header = "include/art.h";
  const std::vector<std::string> files = RunOnFiles(options, "t.bin", BinaryOf(tiles));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1],
            "// names of the packed tiles, by quillo pack\r\n"
            "#ifndef ART_H_INCLUDED\r\n#define ART_H_INCLUDED\r\n\r\n"
            "#define art_TILES 5\r\n#define art_SIZE " +
                std::to_string(stream.size()) +
                "\r\nextern const unsigned char art[];\r\n"
                "#define art_INDEX_SIZE " +
                std::to_string(index.size()) +
                "\r\nextern const unsigned char art_INDEX[];\r\n"
                "\r\n#endif\r\n");
  // The data's file takes the header in by its name, and leaves the
  // constants to it; it reads back as the tiles.
  const std::string& data = files[0];
  EXPECT_NE(data.find("(ratio"), std::string::npos);
  // Runs from the end of the statistics line to the array's opening, so the #include has to come
  // before the array with no constant between them.
  EXPECT_NE(data.find(")\r\n#include \"art.h\"\r\nconst unsigned char art[] = {\r\n"), std::string::npos)
      << data;
  EXPECT_EQ(data.find("#define"), std::string::npos) << data;
  EXPECT_EQ(RunOn(VerbOptions(Verb::kBin), "art.c", data).output, BinaryOf(tiles));
}

TEST(QuilloRunTest, AHeadersGuardIsMadeFromItsFileName) {
  // Folders are dropped at either kind of slash, letters are raised to capitals and other
  // characters but digits become "_". A name that starts with a digit or "_" gets QUILLO_ in
  // front, since a macro's name cannot start with a digit and C reserves those that start with "_"
  // and a capital.
  const std::pair<const char*, const char*> cases[] = {
      {"sprites.h", "SPRITES_H_INCLUDED"},
      {"build/gfx/Font8x8.H", "FONT8X8_H_INCLUDED"},
      {"C:\\art\\my-art 2.h", "MY_ART_2_H_INCLUDED"},
      {"2bit.h", "QUILLO_2BIT_H_INCLUDED"},
      {"_x.h", "QUILLO__X_H_INCLUDED"},
      {"\xc3\xa9t\xc3\xa9.h", "QUILLO___T___H_INCLUDED"},  // UTF-8: each byte a "_"
      {"tiles", "TILES_INCLUDED"},
  };
  for (const auto& [name, guard] : cases) EXPECT_EQ(IncludeGuard(name), guard) << name;
}

TEST(QuilloRunTest, StatisticsAreCompressesInTwoLines) {
  Ran ran = RunOn(VerbOptions(Verb::kPack), "t.z80", testing::kTwoTiles);
  // Two tiles are 16 bytes, so 6 packed bytes save 10, and 6 / 16 is 37.5 percent, shown as 38.
  EXPECT_EQ(StatisticsLines(ran.summary),
            "2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)\n"
            "0 uncompressable, 1 0-sim, 1 1-sim, 0 2-sim, 0 4-sim tiles.\n");
}

}  // namespace
}  // namespace quillo
