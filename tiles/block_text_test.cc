// The text of colours and maps beside the tiles: hexadecimal byte lines the
// scan takes for no rows and the readers take back, the names, and the
// marks that say what a text form holds.
#include <gtest/gtest.h>

#include <string>

#include "tiles/tile_text.h"

namespace quillo {
namespace {

// Checks that what the text functions write is read back as the same values, and that near misses
// are refused. Byte lines go from RowLines to ClassifyPackedLine, and marks from MarkLines to
// ReadMarkLine. Both readers are given lines without their end; for the byte lines WithoutLineEnd
// checks that \r\n is there before cutting it off.
std::string WithoutLineEnd(std::string_view line) {
  EXPECT_TRUE(line.ends_with("\r\n")) << line;
  return std::string(line.substr(0, line.size() - 2));
}

TEST(ByteLinesTest, EachSyntaxWritesHexadecimalItReadsBack) {
  struct Case {
    Syntax syntax;
    // The expected line for 0xF4, a value whose first digit is a letter: the assembler forms put a
    // 0 before it, since F4h would read as a name.
    std::string_view f4;
  };
  const Case cases[] = {
      {Syntax::kGnu, " .db 0F4h"},   {Syntax::kAsm80, " .db 0F4h"}, {Syntax::kSjasmplus, " .db 0F4h"},
      {Syntax::kSpasm, " .db 0F4h"}, {Syntax::kPasmo, " db 0F4h"},  {Syntax::kZ80asm, " db 0F4h"},
      {Syntax::kC, "  0xf4,"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.syntax));
    const RowLineTable& lines = RowLines(c.syntax, RowLayout::kByte);
    EXPECT_EQ(WithoutLineEnd(lines.Line(0xF4)), c.f4);
    for (uint32_t value = 0; value < 256; ++value) {
      const std::string line = WithoutLineEnd(lines.Line(static_cast<uint8_t>(value)));
      // No "%" row for the scan (and compress) to find.
      EXPECT_EQ(line.find('%'), std::string::npos);
      const PackedLine read = ClassifyPackedLine(line);
      EXPECT_EQ(read.kind, c.syntax == Syntax::kC ? PackedLine::kData : PackedLine::kByte) << line;
      EXPECT_EQ(read.byte, value) << line;
    }
  }
  // Lower case digits are read too; a binary line stays a data line.
  EXPECT_EQ(ClassifyPackedLine(" .db 0f4h").kind, PackedLine::kByte);
  // Without the closing h, or with an x among the digits, the line counts neither as a hexadecimal
  // byte nor as data.
  EXPECT_EQ(ClassifyPackedLine(" .db 0F4").kind, PackedLine::kOther);
  EXPECT_EQ(ClassifyPackedLine(" .db 0x4h").kind, PackedLine::kOther);
  EXPECT_EQ(ClassifyPackedLine(" .db %00111000").kind, PackedLine::kData);
}

TEST(BlockNamesTest, NamesAndTheirBlocks) {
  EXPECT_EQ(ColoursName("screen"), "screen_COLOURS");
  EXPECT_EQ(MapName("screen"), "screen_MAP");
  EXPECT_EQ(MapWidthName("screen"), "screen_MAP_WIDTH");
  EXPECT_EQ(MapHeightName("screen"), "screen_MAP_HEIGHT");
  EXPECT_EQ(BlockOfLabel("screen_COLOURS"), BlockKind::kColours);
  EXPECT_EQ(BlockOfLabel("screen_MAP"), BlockKind::kMap);
  EXPECT_EQ(BlockOfLabel("screen_INDEX"), BlockKind::kIndex);
  // The name of a width contains _MAP but doesn't end with it, so it isn't taken for the map
  // itself.
  EXPECT_EQ(BlockOfLabel("screen_MAP_WIDTH"), BlockKind::kNone);
  EXPECT_EQ(BlockOfLabel("screen"), BlockKind::kNone);
  EXPECT_EQ(ConstantLine(Syntax::kGnu, "screen_MAP_WIDTH", 32), "screen_MAP_WIDTH = 32\r\n");
  EXPECT_EQ(ConstantLine(Syntax::kPasmo, "screen_MAP_WIDTH", 32), "screen_MAP_WIDTH: EQU 32\r\n");
  EXPECT_EQ(ConstantLine(Syntax::kC, "screen_MAP_WIDTH", 32), "#define screen_MAP_WIDTH 32\r\n");
  // A constant is read as the label it names.
  const PackedLine constant = ClassifyPackedLine("screen_MAP_HEIGHT: EQU 24");
  EXPECT_EQ(constant.kind, PackedLine::kLabel);
  EXPECT_EQ(constant.name, "screen_MAP_HEIGHT");
}

TEST(MarkLinesTest, SayWhatStandsBesideTheTilesAndAreReadBack) {
  const TextMarks both{"zx", 32, 24};
  EXPECT_EQ(MarkLines(Syntax::kGnu, both), "; colours: zx\r\n; map: 32x24\r\n");
  EXPECT_EQ(MarkLines(Syntax::kC, TextMarks{"msx", 0, 0}), "// colours: msx\r\n");
  EXPECT_EQ(MarkLines(Syntax::kGnu, TextMarks{}), "");
  for (const Syntax syntax : {Syntax::kGnu, Syntax::kC}) {
    TextMarks read;
    const std::string lines = MarkLines(syntax, both);
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find("\r\n", at);
      EXPECT_TRUE(ReadMarkLine(lines.substr(at, end - at), read));
      // Steps over the \r\n. Both lines are read into the same marks, which equal the original
      // only if reading one mark keeps the fields of the other.
      at = end + 2;
    }
    EXPECT_EQ(read, both);
  }
  // Each line misses by one detail: a zero or missing number, a leading zero, text after the
  // height, an empty or split name, another comment, no comment sign, or a width above 4294967295,
  // the largest uint32_t.
  TextMarks read;
  for (const char* line : {"; map: 0x24", "; map: 32x", "; map: 032x24", "; map: 32x24 cells", "; colours: ",
                           "; Tile 0", "; colours: z x", "colours: zx", "; map: 99999999999x1"}) {
    EXPECT_FALSE(ReadMarkLine(line, read)) << line;
  }
  // One object served all the refusals, so a half-read map such as 32x would show here as a width
  // of 32.
  EXPECT_EQ(read, TextMarks{});
}

}  // namespace
}  // namespace quillo
