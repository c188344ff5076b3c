// Streams for the tests of the Z80 routines: tiles of each class drawn at
// random or with their class's longest code, the corpus's tiles, and
// streams with where each code starts and their index, all from the plain
// reference of the tile code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "testing/random_tiles.h"
#include "testing/reference_scan.h"
#include "testing/reference_tile_code.h"
#include "tiles/tile_format.h"

namespace quillo::z80 {

inline std::vector<Tile> RandomTiles(TileClass wanted, int count, std::mt19937& random) {
  std::vector<Tile> tiles;
  while (static_cast<int>(tiles.size()) < count) {
    const Tile tile = testing::RandomTile(random);
    if (testing::ReferenceEncode(tile).tile_class == wanted) tiles.push_back(tile);
  }
  return tiles;
}

// Tiles of the longest code their class has, in random order: 0-sim with
// one solid row and seven "0"+row codes (66 bits), 1-sim with a solid row,
// a reference twice and five others (63), 2-sim with two references twice,
// a solid row and three others (61); raw and 4-sim codes have one length.
inline std::vector<Tile> LongestTiles(TileClass wanted, int count, std::mt19937& random) {
  if (wanted == kRaw || wanted == kSim4) return RandomTiles(wanted, count, random);
  std::vector<Tile> tiles;
  while (static_cast<int>(tiles.size()) < count) {
    std::vector<TileRow> distinct;
    while (distinct.size() < 7) {
      const auto row = static_cast<TileRow>(random());
      if (row != 0x00 && row != 0xFF && std::find(distinct.begin(), distinct.end(), row) == distinct.end()) {
        distinct.push_back(row);
      }
    }
    Tile tile;
    tile[0] = random() % 2 ? 0xFF : 0x00;
    for (size_t r = 1; r < 8; ++r) tile[r] = distinct[r - 1];
    if (wanted == kSim1) tile[2] = tile[1];
    if (wanted == kSim2) tile[2] = tile[1], tile[4] = tile[3];
    std::shuffle(tile.begin(), tile.end(), random);
    if (testing::ReferenceEncode(tile).tile_class == wanted) tiles.push_back(tile);
  }
  return tiles;
}

inline std::vector<Tile> MixedTiles(int per_class, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Tile> tiles;
  for (int c = 0; c < kTileClassCount; ++c) {
    const std::vector<Tile> some = RandomTiles(static_cast<TileClass>(c), per_class, random);
    tiles.insert(tiles.end(), some.begin(), some.end());
  }
  std::shuffle(tiles.begin(), tiles.end(), random);
  return tiles;
}

struct CorpusFile {
  std::string name;
  std::vector<Tile> tiles;
};

inline std::vector<CorpusFile> CorpusFiles() {
  std::vector<CorpusFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(QUILLO_SOURCE_DIR "/tests/corpus")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".asm" && ext != ".z80") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::vector<TileRow> rows = testing::ReferenceRows(text);
    CorpusFile file{entry.path().filename().string(), std::vector<Tile>(rows.size() / 8)};
    for (size_t i = 0; i < file.tiles.size() * 8; ++i) file.tiles[i / 8][i % 8] = rows[i];
    files.push_back(std::move(file));
  }
  return files;
}

// A stream, where each tile's code starts (and where the last ends), and
// the tiles decoding it from the start gives: all from the plain reference.
struct IndexedStream {
  std::string name;
  std::vector<uint8_t> stream;
  std::vector<size_t> starts;
  std::vector<Tile> tiles;
};

inline IndexedStream StreamOfTiles(std::string name, const std::vector<Tile>& tiles) {
  IndexedStream out{std::move(name), testing::ReferenceStream(tiles), {0}, tiles};
  for (const Tile& tile : tiles)
    out.starts.push_back(out.starts.back() + testing::ReferenceEncode(tile).bits.size());
  return out;
}

// Any bytes, read as `count` tiles.
inline IndexedStream StreamOfBytes(std::string name, std::vector<uint8_t> bytes, size_t count) {
  IndexedStream out{std::move(name), std::move(bytes), {0}, {}};
  const std::string bits = testing::TextOfBytes(out.stream);
  size_t position = 0;
  for (size_t t = 0; t < count; ++t) {
    const std::optional<testing::ReferenceTile> tile = testing::ReferenceDecode(bits, position);
    if (!tile) break;
    out.tiles.push_back(tile->tile);
    out.starts.push_back(position);
  }
  return out;
}

// The layout of tiles/tile_format.h, written from the starts.
inline std::vector<uint8_t> IndexOf(const IndexedStream& s, int log2_spacing) {
  std::vector<uint8_t> index{static_cast<uint8_t>(log2_spacing)};
  for (size_t t = 0; t < s.tiles.size(); t += size_t{1} << log2_spacing) {
    index.push_back(static_cast<uint8_t>(s.starts[t]));
    index.push_back(static_cast<uint8_t>(s.starts[t] >> 8));
  }
  return index;
}

// The tiles after `phase` blank 0-sim tiles (17 bits each), so that every
// tile of `tiles` starts `phase` bits further on in its byte than alone.
inline std::vector<Tile> AfterBlanks(const std::vector<Tile>& tiles, int phase) {
  std::vector<Tile> out(static_cast<size_t>(phase), Tile{});
  out.insert(out.end(), tiles.begin(), tiles.end());
  return out;
}

}  // namespace quillo::z80
