/*
 * Rebuilds tiles in colour from inputs that keep patterns, colours and map apart, and hands them
 * on in blocks of at most 4096. ReadMarkedSource sorts a text's bytes into a HeldTiles by the
 * label they stand under; HandOnHeld checks that against its marks, pairs patterns with colours by
 * position and, where there is a map, repeats tiles cell by cell. ReadColourBinary needs no marks,
 * as it works out where the colours start from the input's size. Input that does not add up ends
 * in FailWithMessage.
 */
#include "quillo/held_input.h"

#include <algorithm>
#include <span>
#include <string>

#include "codec/packed_tiles.h"
#include "decoder/line_reader.h"
#include "platform/failure.h"
#include "quillo/tile_input.h"

namespace quillo {
namespace {

// Tiles go on in blocks of this many.
constexpr size_t kHandOnTiles = 4096;

std::string Counted(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// When no machine is asked for, colours that are held are ignored and not checked. The size is
// compared only for unpacked colours; the length of packed ones says nothing about the number of
// tiles, so a shortage there shows when TilesInOrder decodes them.
void CheckColours(const HeldTiles& held, std::optional<ColourMachine> machine, std::string_view name) {
  if (!machine) return;
  const std::string asked = "--colour " + std::string(MachineName(*machine));
  if (held.marks.colours.empty())
    FailWithMessage("holds no colours for " + asked + " (it was written without --colour)", name);
  if (held.marks.colours != MachineName(*machine))
    FailWithMessage("holds the colours of --colour " + held.marks.colours + ", not of " + asked, name);
  // For 100 tiles this is 100 bytes on the Spectrum and 800 on the MSX.
  const uint64_t wanted = held.patterns.Count() * ColourBytesOf(*machine);
  if (!held.colours_packed && held.colours.size() != wanted)
    FailWithMessage("its colours hold " + Counted(held.colours.size(), "byte", "bytes") + " where " +
                        Counted(held.patterns.Count(), "tile", "tiles") + " take " + std::to_string(wanted),
                    name);
}

void CheckMap(const HeldTiles& held, std::string_view name) {
  const TextMarks& marks = held.marks;
  // Width 0 stands for no map; map bytes without a size cannot be laid out, so a block alone is
  // refused.
  if (marks.map_width == 0) {
    if (held.has_map_block) FailWithMessage("holds a map, but no line after the header says its size", name);
    return;
  }
  // Widened to 64 bits before multiplying, so that large marks cannot wrap round to a small count.
  // A 32x24 map takes 768 bytes with one-byte entries and 1536 with two-byte ones.
  const uint64_t cells = uint64_t{marks.map_width} * marks.map_height;
  const uint64_t wanted = cells * MapEntryBytes(held.patterns.Count());
  if (cells > kMostMapCells || held.map.size() != wanted)
    FailWithMessage("its map holds " + Counted(held.map.size(), "byte", "bytes") + " where " +
                        std::to_string(marks.map_width) + "x" + std::to_string(marks.map_height) +
                        " cells of " + Counted(held.patterns.Count(), "tile", "tiles") + " take " +
                        std::to_string(wanted),
                    name);
}

// The held tiles in order, their colours beside them, a block at a time.
void TilesInOrder(const HeldTiles& held, std::optional<ColourMachine> machine, std::string_view name,
                  const OnColourTiles& on_tiles) {
  const uint64_t count = held.patterns.Count();
  const size_t colour_bytes = machine ? ColourBytesOf(*machine) : 0;
  std::vector<ColourTile> block;
  block.reserve(kHandOnTiles);
  uint64_t next = 0;
  // `colours`: the colour data of the tiles from `next` on, whole tiles.
  const auto pair = [&](std::span<const uint8_t> colours) {
    // Without colours `at` never moves and the tile count alone ends the loop; with them it also
    // stops where the given bytes end. `next` and `block` live outside the lambda, so a later call
    // carries on with the following tile.
    for (size_t at = 0; next < count && (colour_bytes == 0 || at < colours.size()); at += colour_bytes) {
      ColourTile& tile = block.emplace_back();
      const auto pattern = held.patterns.At(next++);
      std::copy(pattern.begin(), pattern.end(), tile.pattern.begin());
      std::copy_n(colours.begin() + static_cast<ptrdiff_t>(at), colour_bytes, tile.colours.begin());
      // The last tile also sends the block on, so nothing is left to flush after the loop: 5000
      // tiles go as 4096 and 904.
      if (block.size() < kHandOnTiles && next < count) continue;
      on_tiles(block);
      block.clear();
    }
  };
  if (!held.colours_packed || colour_bytes == 0) {
    pair(colour_bytes == 0 ? std::span<const uint8_t>() : std::span<const uint8_t>(held.colours));
    return;
  }
  // Packed colours are eight bytes a tile, the same as a pattern, so the tile decoder unpacks
  // them. `offset` remembers between its reads how much has been supplied.
  size_t offset = 0;
  const bool whole = DecodePackedTiles(
      static_cast<int64_t>(count), static_cast<int64_t>(held.colours.size()),
      [&](uint8_t* bytes, size_t size) {
        std::copy_n(held.colours.begin() + static_cast<ptrdiff_t>(offset), size, bytes);
        offset += size;
      },
      pair);
  if (!whole) FailWithMessage("its colours end before the last tile's", name);
}

}  // namespace

TextMarks MarksAtStart(std::string_view start) {
  TextMarks marks;
  int line_number = 0;
  for (size_t at = 0; at < start.size();) {
    const size_t end = start.find('\n', at);
    if (end == std::string_view::npos) break;  // a line the start may cut
    std::string_view line = start.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    at = end + 1;
    // The first two lines are passed over as the header without being parsed; from the third on,
    // the first line that is no mark ends the search.
    if (++line_number > 2 && !ReadMarkLine(line, marks)) break;
  }
  return marks;
}

// Both checks come before any tile is handed on, so a mismatch in the marks or sizes fails with no
// output begun. They also guarantee that the map's bytes make whole entries, which the loop below
// relies on.
void HandOnHeld(const HeldTiles& held, std::optional<ColourMachine> machine, std::string_view name,
                RunSummary& summary, const OnColourTiles& on_tiles) {
  CheckColours(held, machine, name);
  CheckMap(held, name);
  const uint64_t count = held.patterns.Count();
  if (held.marks.map_width == 0) {
    summary.stats.tiles = static_cast<int64_t>(count);
    TilesInOrder(held, machine, name, on_tiles);
    return;
  }
  // Map entries may name tiles in any order and repeatedly, so all the tiles are laid out in
  // memory first.
  std::vector<ColourTile> tiles;
  tiles.reserve(static_cast<size_t>(count));
  TilesInOrder(held, machine, name, [&](std::span<const ColourTile> some) {
    tiles.insert(tiles.end(), some.begin(), some.end());
  });
  // Set before the first call of on_tiles, because TileGathering::Add looks at the grid only at
  // its first tile.
  summary.grid = CellGrid{held.marks.map_width, held.marks.map_height};
  summary.from_map = true;
  const size_t entry_bytes = MapEntryBytes(count);
  std::vector<ColourTile> cells;
  cells.reserve(kHandOnTiles);
  for (size_t at = 0; at < held.map.size(); at += entry_bytes) {
    // Two-byte entries have the low byte first: 0x2C 0x01 is tile 300.
    const uint32_t entry = held.map[at] | (entry_bytes == 2 ? uint32_t{held.map[at + 1]} << 8 : 0);
    // Tested before `tiles` is indexed; with 40 tiles the highest valid entry is 39.
    if (entry >= count)
      FailWithMessage("map entry " + std::to_string(at / entry_bytes) + " names tile " +
                          std::to_string(entry) + ", past the " + Counted(count, "tile", "tiles"),
                      name);
    cells.push_back(tiles[entry]);
    if (cells.size() < kHandOnTiles && at + entry_bytes < held.map.size()) continue;
    on_tiles(cells);
    cells.clear();
  }
  // Counts the cells handed on, not the tiles held: 768 entries naming 40 tiles give 768.
  summary.stats.tiles = static_cast<int64_t>(held.map.size() / entry_bytes);
}

void ReadMarkedSource(InputCursor& cursor, std::optional<ColourMachine> machine, RunSummary& summary,
                      const OnColourTiles& on_tiles) {
  const std::string& name = cursor.Input().name;
  HeldTiles held;
  held.marks = MarksAtStart(cursor.Start());
  // The limit depends on the marks, so they are read before the lines: a map can name only so many
  // tiles, and otherwise the bound is what may be held in memory.
  const uint64_t most = held.marks.map_width != 0 ? DistinctTiles::kMostDistinct : kMostHeldTiles;
  LineReader lines(cursor.Sequential());
  BlockKind block = BlockKind::kNone;  // before any of the blocks: the tiles
  std::vector<uint8_t> rows;
  bool labelled = false;
  while (const auto text = lines.Next(LineReader::kLongestLine)) {
    if (lines.TooLong()) continue;  // a long comment, say: no byte
    const PackedLine line = ClassifyPackedLine(*text);
    // The first label, before any row, is the tiles' own, whatever its name
    // ends in (--label art_MAP); the blocks follow the tiles.
    const bool tiles_label = !labelled && rows.empty() && held.patterns.Count() == 0;
    // Set only after tiles_label was worked out, so that the first label can still be told from
    // the later ones.
    if (line.kind == PackedLine::kLabel) labelled = true;
    if (line.kind == PackedLine::kLabel && !tiles_label && BlockOfLabel(line.name) != BlockKind::kNone) {
      block = BlockOfLabel(line.name);
      held.has_map_block = held.has_map_block || block == BlockKind::kMap;
      continue;
    }
    if (line.kind != PackedLine::kData && line.kind != PackedLine::kByte) continue;
    // Among the tiles only kData lines count as rows, while a kByte line there is skipped. Under a
    // colour or map label both kinds supply bytes.
    if (block == BlockKind::kNone && line.kind == PackedLine::kData) {
      rows.push_back(line.byte);
      if (rows.size() < kTileBytes) continue;
      // Tested as a further tile becomes whole, so exactly `most` tiles are accepted.
      if (held.patterns.Count() == most)
        FailWithMessage("more than " + std::to_string(most) + " tiles to hold for their " +
                            (held.marks.map_width != 0 ? "map" : "colours"),
                        name);
      held.patterns.Add(rows);
      rows.clear();
    } else if (block == BlockKind::kColours && held.colours.size() < most * kTileBytes) {
      // The bound of eight bytes for each of the most tiles keeps an overlong block from filling
      // memory.
      held.colours.push_back(line.byte);
    } else if (block == BlockKind::kMap && held.map.size() < kMostMapCells * 2) {
      held.map.push_back(line.byte);
    }
  }
  // One to seven rows may remain when the tiles end within a tile; they are counted here and not
  // padded into one.
  summary.stats.rows_left_out = static_cast<int64_t>(rows.size());
  HandOnHeld(held, machine, name, summary, on_tiles);
}

namespace {

// `size` bytes at `offset` of an input with a length, whole.
void ReadWhole(const InputBytes& input, uint8_t* bytes, size_t size, uint64_t offset) {
  // read_at may return fewer bytes than asked for, so it is repeated from where it stopped; only a
  // return of 0 means the end.
  for (size_t done = 0; done < size;) {
    const size_t got = input.read_at(bytes + done, size - done, offset + done);
    if (got == 0) FailWithMessage("the file ends before its length", input.name);
    done += got;
  }
}

}  // namespace

void ReadColourBinary(InputCursor& cursor, ColourMachine machine, RunSummary& summary,
                      const OnColourTiles& on_tiles) {
  const InputBytes& input = cursor.Input();
  const size_t colour_bytes = ColourBytesOf(machine);
  const size_t record = kTileBytes + colour_bytes;
  std::vector<uint8_t> held;
  if (!input.length) {
    // From a pipe: held, since the colours come after every pattern.
    std::vector<uint8_t> buffer(size_t{1} << 16);
    while (const size_t got = cursor.Read(buffer.data(), buffer.size())) {
      // Checked before the insert, so what is held never grows past the limit.
      if (held.size() + got > kMostHeldTiles * record)
        FailWithMessage("more than " + std::to_string(kMostHeldTiles) +
                            " tiles in colour to hold from a pipe (their colours follow them): name the file",
                        input.name);
      held.insert(held.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got));
    }
  }
  const uint64_t size = input.length ? *input.length : held.size();
  // The tile count comes from the size alone, so the size must divide evenly. 27 bytes are three
  // Spectrum tiles of 9, with patterns in bytes 0 to 23 and colours in 24 to 26; for the MSX's 16
  // bytes a tile they are refused.
  if (size % record != 0)
    FailWithMessage(Counted(size, "byte", "bytes") + " are no whole number of tiles in colour of " +
                        std::to_string(record) + " bytes (8 rows, then " +
                        Counted(colour_bytes, "colour byte", "colour bytes") + " a tile, after them all)",
                    input.name);
  const uint64_t count = size / record;
  // A block of tiles at a time: its patterns, then their colours after all
  // the patterns.
  std::vector<uint8_t> bytes(kHandOnTiles * record);
  std::vector<ColourTile> tiles(kHandOnTiles);
  for (uint64_t first = 0; first < count; first += kHandOnTiles) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(kHandOnTiles, count - first));
    const uint8_t* patterns = bytes.data();
    // Follows the patterns actually taken, which in the last block may be fewer than kHandOnTiles.
    const uint8_t* colours = bytes.data() + take * kTileBytes;
    // With 5000 MSX tiles, the block from tile 4096 on finds its colours at 40000 + 32768 = 72768.
    const uint64_t colours_at = count * kTileBytes + first * colour_bytes;
    if (input.length) {
      ReadWhole(input, bytes.data(), take * kTileBytes, first * kTileBytes);
      ReadWhole(input, bytes.data() + take * kTileBytes, take * colour_bytes, colours_at);
    } else {
      patterns = held.data() + first * kTileBytes;
      colours = held.data() + colours_at;
    }
    for (size_t i = 0; i < take; ++i) {
      // The vector is reused from block to block, and a Spectrum tile fills only one colour byte,
      // so each tile is reset first.
      tiles[i] = ColourTile{};
      std::copy_n(patterns + i * kTileBytes, kTileBytes, tiles[i].pattern.begin());
      std::copy_n(colours + i * colour_bytes, colour_bytes, tiles[i].colours.begin());
    }
    on_tiles(std::span<const ColourTile>(tiles.data(), take));
  }
  summary.stats.tiles = static_cast<int64_t>(count);
}

}  // namespace quillo
