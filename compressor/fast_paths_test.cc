// The fast scan against a plain one that does the same (byte by byte, rows
// as "0"/"1" texts), on seeded random inputs built to hit the cases that
// matter; the whole scan on every path against the encoder on the plain
// scan's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/bit_stream.h"
#include "codec/tile_encoder.h"
#include "compressor/scanner.h"
#include "compressor/scratch_spill.h"
#include "platform/failure.h"
#include "testing/reference_scan.h"
#include "testing/reference_tile_code.h"

namespace quillo {
namespace {

// ------------------------------------------------------------------ scan

// Text made mostly of the bytes the scan cares about, in runs that make
// near-rows, doubled "%" and rows that touch.
std::string RandomText(std::mt19937& random, size_t size) {
  static constexpr std::string_view kPieces[] = {"%",
                                                 "0",
                                                 "1",
                                                 "%00011000",
                                                 "%0101010",
                                                 "\r\n",
                                                 " .db ",
                                                 "x",
                                                 "%%",
                                                 std::string_view("\0", 1),
                                                 "2",
                                                 "/",
                                                 "%11111111%00000000"};
  std::string text;
  while (text.size() < size) text += kPieces[random() % std::size(kPieces)];
  return text;
}

TEST(FastScanTest, FindsWhatTheByteByByteScanFinds) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomText(random, 1 + random() % 600);
    const std::vector<TileRow> expected = testing::ReferenceRows(text);
    for (const NamedRangeScanner& scanner : RangeScanners()) {
      for (size_t chunk : {size_t{1}, size_t{7}, size_t{64}, size_t{97}, size_t{1} << 16}) {
        ASSERT_EQ(FindTileRows(text, chunk, scanner.scan), expected)
            << scanner.name << ", round " << round << ", chunk " << chunk << ": " << text;
      }
    }
  }
}

TEST(FastScanTest, LongStretchesWithoutRowsAndRowsAtEveryOffset) {
  // A row after every length of filler, so that the search meets a "%" at
  // every place in its 64-byte window.
  std::string text;
  for (int gap = 0; gap < 200; ++gap)
    text += std::string(static_cast<size_t>(gap), 'a') + "%0110011" + char('0' + gap % 2);
  for (const NamedRangeScanner& scanner : RangeScanners()) {
    EXPECT_EQ(FindTileRows(text, size_t{1} << 16, scanner.scan), testing::ReferenceRows(text))
        << scanner.name;
    EXPECT_EQ(FindTileRows(text, size_t{1} << 16, scanner.scan).size(), 200u) << scanner.name;
  }
}

// ------------------------------------------------------------ whole scan

std::string StreamBytes(BitStream& stream) {
  stream.PadToByte();
  std::string bytes;
  stream.ReadOut([&](const uint8_t* b, size_t n) { bytes.append(reinterpret_cast<const char*>(b), n); });
  return bytes;
}

struct Encoded {
  std::string bytes;
  TileStats stats;
};

// What the scan of a whole input must give: the rows of the byte-by-byte
// scan, eight to a tile, each tile encoded in turn.
Encoded OneTileAtATime(std::string_view text) {
  const std::vector<TileRow> rows = testing::ReferenceRows(text);
  BitStream stream;
  Encoded encoded;
  for (size_t first = 0; first + 8 <= rows.size(); first += 8) {
    Tile tile;
    std::copy_n(rows.begin() + static_cast<ptrdiff_t>(first), 8, tile.begin());
    ++encoded.stats.tiles;
    CompressTile(tile, stream, encoded.stats);
  }
  encoded.bytes = StreamBytes(stream);
  return encoded;
}

// `text` handed over in pieces of at most `piece` bytes, as a pipe may.
ReadBytes ReaderOf(std::string_view text, size_t piece) {
  auto done = std::make_shared<size_t>(0);
  return [text, piece, done](uint8_t* buffer, size_t size) {
    const size_t n = std::min({size, piece, text.size() - *done});
    std::copy_n(text.begin() + static_cast<ptrdiff_t>(*done), n, buffer);
    *done += n;
    return n;
  };
}

// `text` read at its places: a file of that length that holds still.
ReadBytesAt PlacesOf(std::string_view text) {
  return [text](uint8_t* buffer, size_t size, uint64_t offset) {
    const size_t at = static_cast<size_t>(std::min<uint64_t>(offset, text.size()));
    const size_t n = std::min(size, text.size() - at);
    std::copy_n(text.begin() + static_cast<ptrdiff_t>(at), n, buffer);
    return n;
  };
}

void ExpectSame(BitStream& stream, const TileStats& stats, const Encoded& expected) {
  EXPECT_EQ(stats.tiles, expected.stats.tiles);
  EXPECT_EQ(stats.classes, expected.stats.classes);
  EXPECT_TRUE(StreamBytes(stream) == expected.bytes);
}

// Tile sources, near-rows, and rows with nothing between them, where a
// chunk's guess of its first examined byte is often wrong.
std::string MixedSource(std::mt19937& random, size_t size) {
  std::string text;
  while (text.size() < size) {
    switch (random() % 3) {
      case 0: text += RandomText(random, 300); break;
      case 1:
        for (int i = 0; i < 8; ++i) {
          const TileRow row = static_cast<TileRow>(random() % 5 == 0 ? 0 : random());
          text += " .db %" + testing::TextOfRow(row) + "\r\n";
        }
        break;
      default:
        for (int i = 0; i < 20; ++i) text += "%" + testing::TextOfRow(static_cast<TileRow>(random()));
        break;
    }
  }
  return text;
}

TEST(WholeScanTest, ChunksSideBySideGiveTheStreamOfOneTileAtATime) {
  std::mt19937 random(3);
  const std::string text = MixedSource(random, 60000);
  struct Case {
    size_t length;  // of the text taken: tiny chunks take a shorter one
    size_t chunk;
    int workers;
    size_t piece;         // the most bytes one read gives
    size_t memory_words;  // of the run's stream: small ones go to the scratch file
  };
  constexpr size_t kAll = SIZE_MAX;
  constexpr size_t kWords = BitStream::kMemoryWords;
  const Case cases[] = {
      {5000, 1, 2, kAll, kWords}, {10000, 5, 3, 3, 4},
      {20000, 9, 3, 5, kWords},   {20000, 10, 1, kAll, 1},
      {kAll, 64, 4, kAll, 1},     {kAll, 997, 3, 1, kWords},
      {kAll, 4096, 2, 100, 16},   {kAll, size_t{1} << 19, 4, kAll, kWords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, chunk " + std::to_string(c.chunk) + ", " +
                 std::to_string(c.workers) + " workers, reads of " + std::to_string(c.piece) + ", " +
                 std::to_string(c.memory_words) + " words in memory");
    const std::string_view input = std::string_view(text).substr(0, c.length);
    const Encoded expected = OneTileAtATime(input);
    ASSERT_GT(expected.stats.tiles, 30);
    {
      SCOPED_TRACE("read in order");
      BitStream stream(SpillToScratch(""), c.memory_words);
      TileStats stats;
      ScanSource(ReaderOf(input, c.piece), stream, stats, {c.chunk, c.workers});
      ExpectSame(stream, stats, expected);
    }
    {
      SCOPED_TRACE("read at its places");
      BitStream stream(SpillToScratch(""), c.memory_words);
      TileStats stats;
      ScanSource(PlacesOf(input), input.size(), stream, stats, {c.chunk, c.workers});
      ExpectSame(stream, stats, expected);
    }
  }
}

// Read at their places, chunks may meet a file that changed between their
// reads. What is taken is what a reading front to back could have met:
// each chunk's bytes as its own read gave them, the bytes before it as the
// chunk before gave them, up to the first read that came back short, and
// never more than the length taken at the start.
TEST(WholeScanTest, AFileThatChangesWhileReadAtItsPlaces) {
  std::mt19937 random(5);
  const std::string old_text = MixedSource(random, 60000);
  const std::string new_text = MixedSource(random, 60000);
  constexpr size_t kChunk = 4096;
  // The chunk whose bytes come from the changed file, read after the rest.
  constexpr size_t kChanged = 5 * kChunk;
  struct Case {
    std::string what;
    size_t length;  // taken at the start
    ReadBytesAt read;
    std::string taken;
  };
  auto cut_at = [&](size_t cut) {
    // A read that meets the cut gives the bytes before it; reads after it
    // meet a file that grew again.
    return Case{"cut at " + std::to_string(cut) + ", grown again", old_text.size(),
                [&, cut](uint8_t* buffer, size_t size, uint64_t offset) {
                  const size_t end = offset <= cut && offset + size > cut ? cut : old_text.size();
                  if (offset >= end) return size_t{0};
                  const size_t n = std::min<size_t>(size, end - offset);
                  std::copy_n(old_text.begin() + static_cast<ptrdiff_t>(offset), n, buffer);
                  return n;
                },
                old_text.substr(0, cut)};
  };
  std::vector<Case> cases = {
      {"grown since the start", 50001, PlacesOf(old_text), old_text.substr(0, 50001)},
      cut_at(kChanged + 1000),
      cut_at(kChanged),
      cut_at(kChanged - 5),  // in the bytes the next chunk reads before its own
      cut_at(0),
      {"one chunk changed", old_text.size(),
       [&](uint8_t* buffer, size_t size, uint64_t offset) {
         // The read of the changed chunk takes its lead-in from the changed file too.
         const std::string& text = offset == kChanged - 16 ? new_text : old_text;
         const size_t n = std::min<size_t>(size, text.size() - offset);
         std::copy_n(text.begin() + static_cast<ptrdiff_t>(offset), n, buffer);
         return n;
       },
       old_text.substr(0, kChanged) + new_text.substr(kChanged, kChunk) + old_text.substr(kChanged + kChunk)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Encoded expected = OneTileAtATime(c.taken);
    for (int workers : {1, 3}) {
      BitStream stream;
      TileStats stats;
      ScanSource(c.read, c.length, stream, stats, {kChunk, workers});
      ExpectSame(stream, stats, expected);
    }
  }
  // The changed chunk's lead-in matters: the bytes before it differ.
  EXPECT_NE(OneTileAtATime(cases.back().taken).bytes, OneTileAtATime(old_text).bytes);
}

TEST(WholeScanTest, InputsShorterThanARow) {
  for (const std::string text : {"", "%", "%0000000", "%00000000", "x%00000000"}) {
    const std::string eight = [&] {
      std::string all;
      for (int i = 0; i < 8; ++i) all += text + "\n";
      return all;
    }();
    for (const std::string& input : {text, eight}) {
      BitStream stream;
      TileStats stats;
      ScanSource(ReaderOf(input, SIZE_MAX), stream, stats, {4, 2});
      EXPECT_EQ(stats.tiles, OneTileAtATime(input).stats.tiles) << input;
      EXPECT_TRUE(StreamBytes(stream) == OneTileAtATime(input).bytes) << input;
      BitStream at_places;
      TileStats at_places_stats;
      ScanSource(PlacesOf(input), input.size(), at_places, at_places_stats, {4, 2});
      EXPECT_EQ(at_places_stats.tiles, OneTileAtATime(input).stats.tiles) << input;
      EXPECT_TRUE(StreamBytes(at_places) == OneTileAtATime(input).bytes) << input;
    }
  }
}

// A read that fails ends the scan with its failure, whatever the workers
// are doing, and leaves none of them behind.
TEST(WholeScanTest, AFailedReadEndsTheScan) {
  const std::string rows = " .db %00111100\r\n";
  for (int failing_read : {1, 2, 40}) {
    int reads = 0;
    const ReadBytes read = [&](uint8_t* buffer, size_t size) {
      if (++reads == failing_read) Fail(Failure::kAccessError, kOpReadInput, 5, "in.z80");
      for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>(rows[i % rows.size()]);
      return size;
    };
    std::atomic<int> reads_at = 0;
    const ReadBytesAt read_at = [&](uint8_t* buffer, size_t size, uint64_t) {
      if (++reads_at == failing_read) Fail(Failure::kAccessError, kOpReadInput, 5, "in.z80");
      for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>(rows[i % rows.size()]);
      return size;
    };
    const std::function<void(BitStream&, TileStats&)> scans[] = {
        [&](BitStream& stream, TileStats& stats) {
          ScanSource(read, stream, stats, {256, 3});
        },
        [&](BitStream& stream, TileStats& stats) {
          ScanSource(read_at, 1 << 20, stream, stats, {256, 3});
        },
    };
    for (const auto& scan : scans) {
      BitStream stream;
      TileStats stats;
      try {
        scan(stream, stats);
        ADD_FAILURE() << "no failure at read " << failing_read;
      } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.operation, kOpReadInput);
        EXPECT_EQ(failure.detail, 5);
      }
    }
  }
}

}  // namespace
}  // namespace quillo
