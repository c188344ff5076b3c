// The tile code (tiles/tile_format.h) written and read as plainly as it can
// be: rows as "0"/"1" texts, bits as a text, one step at a time. Slow, and
// sharing nothing with the encoder's lane masks or the decoder's lookup
// tables, so that both can be checked against it (tests and the Z80
// routines' test).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiles/tile_format.h"

namespace quillo::testing {

using RowText = std::string;

inline RowText TextOfRow(TileRow row) {
  RowText text;
  for (int bit = 7; bit >= 0; --bit) text.push_back((row >> bit) & 1 ? '1' : '0');
  return text;
}

inline TileRow RowOfText(std::string_view text) {
  TileRow row = 0;
  for (char digit : text) row = static_cast<TileRow>(row << 1 | (digit == '1'));
  return row;
}

// Bytes as bits, the top bit of each byte first.
inline std::string TextOfBytes(const std::vector<uint8_t>& bytes) {
  std::string bits;
  for (uint8_t byte : bytes) bits += TextOfRow(byte);
  return bits;
}

// Bits packed into bytes, the first as the top bit, the last byte filled up
// with "0".
inline std::vector<uint8_t> BytesOfText(std::string bits) {
  bits.resize((bits.size() + 7) / 8 * 8, '0');
  std::vector<uint8_t> bytes;
  for (size_t at = 0; at < bits.size(); at += 8)
    bytes.push_back(RowOfText(std::string_view(bits).substr(at, 8)));
  return bytes;
}

constexpr const char* kHeaderTexts[kTileClassCount] = {"100", "0", "101", "110", "111"};

struct ReferenceCode {
  TileClass tile_class;
  std::string bits;
};

// The references a tile's rows keep and the class they make.
struct ReferenceChoice {
  std::vector<RowText> refs;
  TileClass tile_class;
};

inline ReferenceChoice ReferenceClass(const std::array<RowText, 8>& rows) {
  const RowText zero = "00000000", one = "11111111";
  auto occurrences = [&](const RowText& r) {
    int count = 0;
    for (const RowText& x : rows) count += x == r;
    return count;
  };
  // References: the non-solid rows seen twice or more, in order of their
  // first rows.
  std::vector<RowText> refs;
  bool solid = false;
  for (const RowText& r : rows) {
    if (r == zero || r == one) solid = true;
    bool known = r == zero || r == one;
    for (const RowText& ref : refs) known = known || ref == r;
    if (!known && occurrences(r) >= 2) refs.push_back(r);
  }
  // Of three, the first goes when it is seen only twice, else the third.
  if (refs.size() == 3) {
    if (occurrences(refs[0]) <= 2) {
      refs.erase(refs.begin());
    } else {
      refs.pop_back();
    }
  }
  int covered = 0;
  for (const RowText& r : rows) {
    bool c = r == zero || r == one;
    for (const RowText& ref : refs) c = c || ref == r;
    covered += c;
  }
  // Raw where the class's own code would take 67 bits or more.
  const size_t n = refs.size();
  TileClass cls = kRaw;
  if (!((n == 0 && !solid) || (n == 1 && covered < 3) || (n == 2 && covered < 5))) {
    cls = n == 0 ? kSim0 : n == 1 ? kSim1 : n == 2 ? kSim2 : kSim4;
  }
  return {refs, cls};
}

// The code of row `r` in a tile of `choice`'s class (not raw).
inline std::string ReferenceRowCode(const RowText& r, const ReferenceChoice& choice) {
  const std::vector<RowText>& refs = choice.refs;
  const TileClass cls = choice.tile_class;
  if (cls == kSim4) {
    for (size_t k = 0; k < 4; ++k) {
      if (r == refs[k]) return std::string{char('0' + k / 2), char('0' + k % 2)};
    }
  }
  if (r == "00000000") return cls == kSim0 ? "10" : "100";
  if (r == "11111111") return cls == kSim0 ? "11" : "101";
  if (!refs.empty() && r == refs[0]) return cls == kSim1 ? "11" : "110";
  if (refs.size() >= 2 && r == refs[1]) return "111";
  return "0" + r;
}

// The class a tile falls into and its code.
inline ReferenceCode ReferenceEncode(const Tile& tile) {
  std::array<RowText, 8> rows;
  for (int i = 0; i < 8; ++i) rows[i] = TextOfRow(tile[i]);
  const ReferenceChoice choice = ReferenceClass(rows);
  std::string bits = kHeaderTexts[choice.tile_class];
  if (choice.tile_class == kRaw) {
    for (const RowText& r : rows) bits += r;
    return {kRaw, bits};
  }
  for (const RowText& ref : choice.refs) bits += ref;
  for (const RowText& r : rows) bits += ReferenceRowCode(r, choice);
  return {choice.tile_class, bits};
}

// The codes of `tiles` one after the other, packed.
inline std::vector<uint8_t> ReferenceStream(const std::vector<Tile>& tiles) {
  std::string bits;
  for (const Tile& tile : tiles) bits += ReferenceEncode(tile).bits;
  return BytesOfText(bits);
}

struct ReferenceTile {
  Tile tile;
  TileClass tile_class;
};

// Bits as text, read from `position` on.
struct BitText {
  std::string_view bits;
  size_t& position;
  // The next `count` bits, or none where fewer are left.
  std::optional<std::string_view> Take(size_t count) {
    if (bits.size() - position < count) return std::nullopt;
    position += count;
    return bits.substr(position - count, count);
  }
  bool Starts(std::string_view code) const { return bits.substr(position).starts_with(code); }
};

// The next row of a tile of class `cls` with the references `refs`; none
// where the bits end inside its code.
inline std::optional<TileRow> ReferenceDecodeRow(BitText& in, TileClass cls,
                                                 const std::vector<TileRow>& refs) {
  std::optional<std::string_view> code;
  if (cls == kRaw) return (code = in.Take(8)) ? std::optional<TileRow>(RowOfText(*code)) : std::nullopt;
  if (cls == kSim4)
    return (code = in.Take(2)) ? std::optional<TileRow>(refs[RowOfText(*code)]) : std::nullopt;
  if (in.Starts("0")) {
    in.Take(1);
    return (code = in.Take(8)) ? std::optional<TileRow>(RowOfText(*code)) : std::nullopt;
  }
  // The other row codes of the classes with up to two references.
  struct Named {
    const char* code;
    int row;  // 0x00 or 0xFF, or -1 - the index of a reference
  };
  static const std::vector<Named> kNamed[kTileClassCount] = {
      {},
      {{"10", 0x00}, {"11", 0xFF}},
      {{"100", 0x00}, {"101", 0xFF}, {"11", -1}},
      {{"100", 0x00}, {"101", 0xFF}, {"110", -1}, {"111", -2}},
      {},
  };
  for (const Named& n : kNamed[cls]) {
    if (!in.Starts(n.code)) continue;
    in.Take(std::string_view(n.code).size());
    return n.row >= 0 ? static_cast<TileRow>(n.row) : refs[static_cast<size_t>(-1 - n.row)];
  }
  return std::nullopt;  // a lone "1" at the end
}

// The tile whose code starts at bits[position], with `position` moved past
// it; none when the bits end inside the code. Any bits are a code.
inline std::optional<ReferenceTile> ReferenceDecode(std::string_view bits, size_t& position) {
  BitText in{bits, position};
  ReferenceTile out{};
  out.tile_class = kTileClassCount;
  for (int c = 0; c < kTileClassCount; ++c) {
    if (in.Starts(kHeaderTexts[c])) out.tile_class = static_cast<TileClass>(c);
  }
  if (out.tile_class == kTileClassCount || !in.Take(std::string_view(kHeaderTexts[out.tile_class]).size())) {
    return std::nullopt;
  }
  const int ref_count = out.tile_class == kSim1   ? 1
                        : out.tile_class == kSim2 ? 2
                        : out.tile_class == kSim4 ? 4
                                                  : 0;
  std::vector<TileRow> refs;
  for (int i = 0; i < ref_count; ++i) {
    const auto ref = in.Take(8);
    if (!ref) return std::nullopt;
    refs.push_back(RowOfText(*ref));
  }
  for (TileRow& row : out.tile) {
    const std::optional<TileRow> decoded = ReferenceDecodeRow(in, out.tile_class, refs);
    if (!decoded) return std::nullopt;
    row = *decoded;
  }
  return out;
}

}  // namespace quillo::testing
