// What compress writes for the two-tile sample: the packed file and the
// transcript of its screens, shared by the tests that run it on a scripted
// console, by pipe and at a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiles/tile_format.h"

namespace quillo::testing {

inline std::string DbRows(const char* row, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += std::string("\t.db %") + row + "\r\n";
  return s;
}

// Eight blank rows, then eight rows 00011000: two tiles, a blank one
// (0-sim) and one row repeated (1-sim), as source, rows and tiles.
inline const std::string kTwoTiles = DbRows("00000000", 8) + DbRows("00011000", 8);
inline const std::vector<uint8_t> kTwoTilesRows = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
inline const std::vector<Tile> kTwoTilesTiles = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18},
};

inline constexpr char kTwoTilesPacked[] =
    ";compressed with Quillo Compress\r\n"
    "; 2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)\r\n"
    " .db %01010101\r\n .db %01010101\r\n .db %01010001\r\n"
    " .db %10001111\r\n .db %11111111\r\n .db %11110000\r\n";

inline constexpr char kTwoTilesReport[] =
    " 2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)\r\n\r\n"
    "Compression Details:\r\n"
    " 0 uncompressable tiles.\r\n"
    " 1            0-sim tiles,\r\n"
    " 1            1-sim tiles,\r\n"
    " 0            2-sim tiles,\r\n"
    " 0            4-sim tiles.";

inline constexpr char kBanner[] =
    "\r\n\r\n'Quillo' Compression, by Tavik Brenn.\r\nCompressor Programmed by Pemrix\r\n\r\n";

// The transcript of one name field: the blanked row, the hint, the field
// drawn over them (cursor moves leave no trace), then what typing wrote.
inline std::string Field(const std::string& prompt, const std::string& default_name,
                         const std::string& echoed = "") {
  return std::string(prompt.size() + 16, ' ') + "\r\n     (\"" + default_name + "\" if no file specified)" +
         prompt + "________.Z80" + echoed;
}

inline std::string InputField(const std::string& default_name, const std::string& echoed = "") {
  return Field("Input File:", default_name, echoed);
}

inline std::string OutputField(const std::string& default_name, const std::string& echoed = "") {
  return Field("Output File:", default_name, echoed);
}

inline constexpr char kThreeLineEnds[] = "\r\n\r\n\r\n";

inline std::string BothFields(const std::string& input_default, const std::string& output_default,
                              const std::string& input_echo = "", const std::string& output_echo = "") {
  return kBanner + InputField(input_default, input_echo) + kThreeLineEnds +
         OutputField(output_default, output_echo) + kThreeLineEnds;
}

}  // namespace quillo::testing
