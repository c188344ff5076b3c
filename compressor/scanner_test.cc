/*
 * Runs FindTileRows over a table of short inputs and compares the rows it finds, in order. The
 * table serves twice: case by case, then joined into one input that is cut into small blocks. Its
 * cases pin down two skips: the byte right after a rejected percent and the byte right after a
 * full row cannot start a row. The last test tries all 256 digit patterns.
 */
#include "compressor/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo {
namespace {

struct ScanCase {
  const char* name;
  std::string bytes;
  std::vector<TileRow> rows;
};

std::vector<ScanCase> Cases() {
  using namespace std::string_literals;
  // The s suffix keeps the NUL in its case: a plain literal would end before it and only test
  // seven digits again.
  return {
      {"row alone, no line end", "%00000000", {0x00}},
      {"seven digits are too few", "%0000000", {}},
      {"digits are leftmost first", "%10000001%", {0x81}},
      {"row on a .db line", "  .db %00111100\r\n", {0x3C}},
      {"two rows with nothing between give one", "%00000000%11111111", {0x00}},
      {"two rows on their own lines", "%00000000\n%11111111", {0x00, 0xFF}},
      {"a doubled percent passes the second over", "%%00000000", {}},
      {"a tripled percent yields one", "%%%00000000", {0x00}},
      {"a row in a comment counts", "; mask %11111111\r\n", {0xFF}},
      {"a letter rejects", "%0000000x", {}},
      {"a space rejects", "%0000 0000", {}},
      {"a 2 rejects", "%00000002", {}},
      {"NUL rejects", "%0000000\0"s, {}},
      {"byte after a rejected percent is skipped", "%x%00000001", {0x01}},
      {"reject then a percent right after", "%0%00000011", {0x03}},
      {"percent in the last bytes", "%00000001\n%0000", {0x01}},
      {"byte after a row is never examined", "%00000001%%00000010", {0x01, 0x02}},
      {"CR-only line ends", "%00000001\r%00000010\r", {0x01, 0x02}},
      {"no percent at all", ".db $FF, 255\r\n", {}},
      {"all percent", "%%%%%%%%%%%%%%%%%%%%", {}},
      {"hex and decimal rows are not rows", ".db $3C\r\n.db 60\r\n.db 0b00111100\r\n", {}},
  };
}

TEST(ScanTest, RowsFoundInBytes) {
  for (const ScanCase& c : Cases()) {
    EXPECT_EQ(FindTileRows(c.bytes), c.rows) << c.name;
  }
}

TEST(ScanTest, BlockBoundariesChangeNothing) {
  // The cases again, as one input, fed in every small block size: carrying
  // an unfinished candidate or a skipped byte into the next block must find
  // exactly what one block finds.
  std::string all;
  // The line end keeps the cases apart. Without it, the row %11111111 at the end of one case would
  // cause the first percent of %%00000000 to be skipped, and the second would start a row.
  for (const ScanCase& c : Cases()) all += c.bytes + "\n";
  const std::vector<TileRow> whole = FindTileRows(all);
  // Empty results would agree at every block size and prove nothing.
  ASSERT_GT(whole.size(), 10u);
  // A row takes nine bytes, so blocks of one to eight bytes split each row.
  for (size_t block = 1; block <= 21; ++block) {
    EXPECT_EQ(FindTileRows(all, block), whole) << "block " << block;
  }
}

TEST(ScanTest, EveryDigitPatternRoundTrips) {
  for (int value = 0; value < 256; ++value) {
    std::string line = "%";
    for (int b = 7; b >= 0; --b) line.push_back((value >> b) & 1 ? '1' : '0');
    ASSERT_EQ(FindTileRows(line), std::vector<TileRow>{static_cast<TileRow>(value)}) << line;
  }
}

}  // namespace
}  // namespace quillo
