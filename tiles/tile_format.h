// The tile code: how compress packs monochrome 8x8 tiles into bits, and
// what decompress and the Z80 routines (decoder/z80/) read back.
//
// A tile is eight rows, top row first. A row is a byte: bit 7 is the
// leftmost pixel, a set bit a "1" digit of its ".db %" line.
//
// Every tile becomes one code, appended to the bit stream with nothing
// between codes. The stream is packed into bytes, its first bit the most
// significant bit of the first byte, and the last byte is filled up with 0
// bits. A code is a header naming the tile's class, the class's reference
// rows (8 bits each), then one code per row, rows 0 to 7:
//
//   class   header  then                  row codes
//   raw     100     -                     the 8 bits of each row
//   0-sim   0       -                     all-0 10, all-1 11, other 0+row
//   1-sim   101     ref1                  all-0 100, all-1 101, ref1 11, other 0+row
//   2-sim   110     ref1 ref2             all-0 100, all-1 101, ref1 110, ref2 111, other 0+row
//   4-sim   111     ref1 ref2 ref3 ref4   ref1 00, ref2 01, ref3 10, ref4 11
//
// Each code ends where its own bits say, so tiles are read one after the
// other from the first bit; any bits are a valid code up to the end of the
// stream. The encoder picks the class (codec/tile_encoder.h), and its
// codes take 17 bits (eight solid rows) to 67 (raw).
//
// The table is written out twice beside this header, once for each
// direction (tile_tables.h), so that the two can be held against each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace quillo {

// A row as a byte: bit 7 is the leftmost pixel.
using TileRow = uint8_t;
// The rows of a tile the code packs.
inline constexpr size_t kTileRows = 8;
// Rows 0 to 7, top row first.
using Tile = std::array<TileRow, kTileRows>;
// The bytes a tile takes as rows, one a row.
inline constexpr size_t kTileBytes = sizeof(Tile);

// Takes the rows of whole tiles, in order, eight bytes a tile: how tiles
// travel from whatever reads them to whatever writes them.
using OnTiles = std::function<void(std::span<const TileRow> rows)>;

enum TileClass { kRaw, kSim0, kSim1, kSim2, kSim4, kTileClassCount };

// The compressor's counts: tiles read, and tiles of each class (the class
// counts add up to the tile count).
struct TileStats {
  int64_t tiles = 0;
  std::array<int64_t, kTileClassCount> classes{};
  int64_t rows_left_out = 0;  // rows after the last whole tile, which make none
};

// The longest code the encoder writes (raw).
inline constexpr int kLongestTileBits = 67;
// The longest code any bits make (a 2-sim header, two references and eight
// "0"+row codes); a reader holding this many bits can decode the next tile
// of any stream whatever its class.
inline constexpr int kLongestCodeBits = 91;

// The tile index: where to start reading to reach any one tile without
// decoding the tiles before it. It lies apart from the stream:
//
//   byte 0       log2 K, K the tiles a block (1, 2, 4, ..., 128)
//   then         for tiles 0, K, 2K, ... in order, the bit offset of the
//                tile's code from the first bit of the stream, 16 bits,
//                low byte first
//
// so a stream of N tiles takes 1 + 2 * ceil(N / K) bytes of index, and a
// tile is reached by its block's entry and then passing the codes before
// it in the block. Offsets are 16 bits: a stream whose codes end past bit
// 65,535 cannot be indexed.
inline constexpr int kLargestIndexSpacingLog2 = 7;
inline constexpr int64_t kLongestIndexedStreamBits = 65535;

}  // namespace quillo
