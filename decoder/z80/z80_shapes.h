// The shape of a tile's code: its class and the kind of each row's code
// (a literal row, one of the two solid rows, a reference). A routine's time
// on a code follows from its shape and the bit it starts on, so the worst
// case of a routine is found among shapes, and the tiles built here give
// each shape as the encoder writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/reference_tile_code.h"
#include "tiles/tile_format.h"

namespace quillo::z80 {

// L a literal row ("0" and its 8 bits, or a raw row), Z and O the rows
// 00h and 0FFh, 1 to 4 the references.
struct Shape {
  TileClass tile_class = kRaw;
  std::array<char, 8> kinds{'L', 'L', 'L', 'L', 'L', 'L', 'L', 'L'};
  bool operator==(const Shape&) const = default;
};

inline const char* ClassName(TileClass c) {
  static constexpr const char* kNames[] = {"raw", "0-sim", "1-sim", "2-sim", "4-sim"};
  return kNames[c];
}

inline int HeaderBits(TileClass c) {
  static constexpr int kBits[] = {3, 1, 3 + 8, 3 + 16, 3 + 32};
  return kBits[c];
}

inline int RowBits(TileClass c, char kind) {
  if (c == kRaw) return 8;
  if (c == kSim4) return 2;
  if (kind == 'L') return 9;
  return c == kSim0 || (c == kSim1 && kind == '1') ? 2 : 3;
}

inline int CodeBits(const Shape& s) {
  int bits = HeaderBits(s.tile_class);
  for (char kind : s.kinds) bits += RowBits(s.tile_class, kind);
  return bits;
}

// The shapes the encoder writes (tiles/tile_format.h and its reference):
// 0-sim has a solid row; 1-sim a reference twice or more and three rows
// that are solid or the reference; 2-sim each reference twice or more, the
// first before the second, and five rows named; 4-sim each of its four
// references twice, in order of their first rows.
inline bool Written(const Shape& s) {
  std::array<int, 128> count{};
  for (char kind : s.kinds) ++count[static_cast<unsigned char>(kind)];
  const int solid = count['Z'] + count['O'];
  switch (s.tile_class) {
    case kSim0: return solid >= 1;
    case kSim1: return count['1'] >= 2 && count['1'] + solid >= 3;
    case kSim2: {
      const std::string text(s.kinds.begin(), s.kinds.end());
      return count['1'] >= 2 && count['2'] >= 2 && text.find('1') < text.find('2') &&
             count['1'] + count['2'] + solid >= 5;
    }
    case kSim4: {
      const std::string text(s.kinds.begin(), s.kinds.end());
      return count['1'] == 2 && count['2'] == 2 && count['3'] == 2 && count['4'] == 2 &&
             text.find('1') < text.find('2') && text.find('2') < text.find('3') &&
             text.find('3') < text.find('4');
    }
    default: return true;
  }
}

// Every shape of the class that the encoder writes.
inline std::vector<Shape> WrittenShapes(TileClass c) {
  static constexpr const char* kAlphabet[] = {"L", "LZO", "LZO1", "LZO12", "1234"};
  const std::string alphabet = kAlphabet[c];
  std::vector<Shape> shapes;
  size_t combinations = 1;
  for (int r = 0; r < 8; ++r) combinations *= alphabet.size();
  for (size_t n = 0; n < combinations; ++n) {
    Shape s{c, {}};
    for (size_t r = 0, rest = n; r < 8; ++r, rest /= alphabet.size())
      s.kinds[r] = alphabet[rest % alphabet.size()];
    if (Written(s)) shapes.push_back(s);
  }
  return shapes;
}

// A tile of the shape: literal rows all different, none solid or a
// reference.
inline Tile TileOf(const Shape& s) {
  static constexpr TileRow kRefs[] = {0x55, 0xAA, 0x33, 0xCC};
  Tile tile;
  for (size_t r = 0; r < 8; ++r) {
    const char kind = s.kinds[r];
    tile[r] = kind == 'Z'   ? 0x00
              : kind == 'O' ? 0xFF
              : kind == 'L' ? static_cast<TileRow>(0x81 + r)
                            : kRefs[kind - '1'];
  }
  return tile;
}

// The shape of the code the encoder writes for `tile`.
inline Shape ShapeOf(const Tile& tile) {
  const testing::ReferenceCode code = testing::ReferenceEncode(tile);
  Shape s{code.tile_class, {}};
  const int refs = code.tile_class == kSim1   ? 1
                   : code.tile_class == kSim2 ? 2
                   : code.tile_class == kSim4 ? 4
                                              : 0;
  std::vector<TileRow> ref_rows;
  ref_rows.reserve(static_cast<size_t>(refs));
  for (int i = 0; i < refs; ++i)
    ref_rows.push_back(
        testing::RowOfText(std::string_view(code.bits).substr(3 + 8 * static_cast<size_t>(i), 8)));
  for (size_t r = 0; r < 8; ++r) {
    char kind = 'L';
    if (code.tile_class != kRaw && code.tile_class != kSim4 && (tile[r] == 0x00 || tile[r] == 0xFF)) {
      kind = tile[r] == 0x00 ? 'Z' : 'O';
    } else if (code.tile_class != kRaw) {
      for (size_t i = 0; i < ref_rows.size(); ++i)
        if (tile[r] == ref_rows[i]) kind = static_cast<char>('1' + i);
    }
    s.kinds[r] = kind;
  }
  return s;
}

}  // namespace quillo::z80
