// The scan for tile rows done the plain way, one byte position at a time:
// bytes numbered from 1, bytes past the end read as 0. Slow and plain, so
// that the block scan can be checked against it (tests and fuzzers).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tiles/tile_format.h"

namespace quillo::testing {

inline std::vector<TileRow> ReferenceRows(std::string_view bytes) {
  const int64_t length = static_cast<int64_t>(bytes.size());
  auto at = [&](int64_t p) { return p <= length ? static_cast<uint8_t>(bytes[p - 1]) : uint8_t{0}; };
  std::vector<TileRow> rows;
  int64_t p = 0;
  while (p + 7 <= length) {
    ++p;
    if (at(p) != '%') continue;
    ++p;
    TileRow row = 0;
    bool binary = true;
    for (int i = 0; i < 8; ++i) {
      const uint8_t digit = at(p + i);
      binary = binary && (digit == '0' || digit == '1');
      row = static_cast<TileRow>(row << 1 | (digit == '1'));
    }
    if (!binary) continue;
    p += 8;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quillo::testing
