// The routines' true worst cases. A routine's time on a code is the sum of
// pieces, each set by the code's class, a row's kind and the bit it starts
// on: its header, each row, the last row with what follows, and for
// DecodeTileAt the way to the block's first code and to the found one. The
// test times every piece in the emulator, by the arrivals at the routine's
// labels (the row loops' heads), on many random tiles of every shape the
// encoder writes; a piece timed twice must take the same both times, or the
// model is wrong and the test fails. From the pieces it finds the worst
// shape at every bit for each class, and for DecodeTileAt and
// DecodeTileAtSmall the worst block at every K (the worst codes to pass,
// chained by the bit each ends on), builds the stream that reaches it, runs
// it, and holds the time to the model's and to the figure docs/z80.md
// states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decoder/z80/z80_call.h"
#include "decoder/z80/z80_shapes.h"
#include "decoder/z80/z80_streams.h"

namespace quillo {
namespace {

using z80::IndexedStream;
using z80::Shape;

constexpr uint16_t kStreamAt = 0x9000, kIndexAt = 0x4000, kDest = 0x0200;

// Where a routine's codes start and its row loops' heads, by class (a raw
// tile copied whole has none; a loop that takes rows in pairs has two,
// which take turns).
struct Labels {
  std::string start;
  std::map<TileClass, std::vector<std::string>> rows;
};

Labels FastLabels(const std::string& prefix) {
  return {prefix + "_Tile",
          {{kSim0, {prefix + "_S0Row"}},
           {kSim1, {prefix + "_S1Row"}},
           {kSim2, {prefix + "_S2Row"}},
           {kSim4, {prefix + "_S4Row"}}}};
}
const Labels kSmallLabels{
    "DT_Tile",
    {{kRaw, {"DT_Row"}}, {kSim0, {"DT_Row"}}, {kSim1, {"DT_Row"}}, {kSim2, {"DT_Row"}}, {kSim4, {"DT_Row"}}}};
const Labels kPassLabels{
    "DTA_PassCode", {{kSim0, {"DTA_P0Row"}}, {kSim1, {"DTA_P1RowA", "DTA_P1RowB"}}, {kSim2, {"DTA_P2Row"}}}};

struct Timed {
  const char* name;
  const char* image;
  Labels decode;
  Labels pass;        // DecodeTileAt's passing of codes
  std::string found;  // where the passing ends
};

// What a call does with each code: decode it or pass it, and its role,
// which sets what follows its last row.
enum Role { kMid, kEnd, kPassMid, kPassLast, kRoles };
struct PlanCode {
  Shape shape;
  size_t start;  // its first bit in the stream
  bool passed;
  Role role;
};
struct Plan {
  std::vector<PlanCode> codes;
  std::string entry;  // what the way to the first code depends on
};

// A piece's number: what it is, then class, kind and bit, and for a row
// the head it starts at.
enum Piece { kHead = 1, kRow, kLast, kWhole, kFound };
size_t Key(Piece piece, bool passed, Role role, TileClass c, char kind, int bit, size_t head = 0) {
  static const std::string kKinds = "LZO1234";
  const size_t k = kKinds.find(kind);
  return (((((static_cast<size_t>(piece) * 2 + passed) * kRoles + role) * 8 + c) * 8 + k) * 8 +
          static_cast<size_t>(bit)) *
             2 +
         head;
}
constexpr size_t kKeys = size_t{8} * 2 * kRoles * 8 * 8 * 8 * 2;

// The kind as DecodeTileAt's passing tells them apart: the solid rows alike,
// and in 2-sim every row code that names a row.
char Seen(bool passed, TileClass c, char kind) {
  if (!passed || kind == 'L') return kind;
  if (c == kSim2 || kind != '1') return 'Z';
  return '1';
}

class Model {
 public:
  // The pieces of the code, in order; the first is timed from its start.
  std::vector<size_t> Pieces(const Timed& r, const PlanCode& code) const {
    const TileClass c = code.shape.tile_class;
    const Labels& labels = code.passed ? r.pass : r.decode;
    const int bit = static_cast<int>(code.start % 8);
    if (!labels.rows.count(c)) return {Key(kWhole, code.passed, code.role, c, 'L', bit)};
    std::vector<size_t> pieces = {Key(kHead, code.passed, kMid, c, 'L', bit)};
    int at = bit + z80::HeaderBits(c);
    const size_t heads = labels.rows.at(c).size();
    for (size_t row = 0; row < 8; ++row) {
      const char kind = Seen(code.passed, c, code.shape.kinds[row]);
      pieces.push_back(row < 7 ? Key(kRow, code.passed, kMid, c, kind, at % 8, row % heads)
                               : Key(kLast, code.passed, code.role, c, kind, at % 8, row % heads));
      at += z80::RowBits(c, code.shape.kinds[row]);
    }
    return pieces;
  }

  std::optional<int64_t> Cost(const Timed& r, const PlanCode& code) const {
    int64_t sum = 0;
    for (size_t key : Pieces(r, code)) {
      if (costs_[key] < 0) return std::nullopt;
      sum += costs_[key];
    }
    return sum;
  }
  std::optional<int64_t> Entry(const std::string& what) const {
    const auto found = entries_.find(what);
    return found == entries_.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<int64_t> Found(int bit) const {
    const int64_t cost = costs_[Key(kFound, false, kMid, kRaw, 'L', bit)];
    return cost < 0 ? std::nullopt : std::optional(cost);
  }

  // Times the pieces of a call by the plan: "" or what went wrong.
  std::string Learn(const Timed& r, const z80::Image& image, const Plan& plan, const z80::Outcome& out) {
    std::vector<std::pair<uint16_t, size_t>> expected;  // where each piece begins, and the piece
    for (size_t i = 0; i < plan.codes.size(); ++i) {
      const PlanCode& code = plan.codes[i];
      const Labels& labels = code.passed ? r.pass : r.decode;
      const std::vector<size_t> pieces = Pieces(r, code);
      expected.emplace_back(image.labels.at(labels.start), pieces[0]);
      for (size_t p = 1; p < pieces.size(); ++p) {
        const std::vector<std::string>& heads = labels.rows.at(code.shape.tile_class);
        expected.emplace_back(image.labels.at(heads[(p - 1) % heads.size()]), pieces[p]);
      }
      if (code.role == kPassLast && !r.found.empty()) {
        const int next = static_cast<int>(plan.codes[i + 1].start % 8);
        expected.emplace_back(image.labels.at(r.found), Key(kFound, false, kMid, kRaw, 'L', next));
      }
    }
    if (out.arrivals.size() != expected.size()) return "the trace is not the plan's";
    if (std::string broken = z80::BrokenPromise(out); !broken.empty()) return broken;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (out.arrivals[i].address != expected[i].first)
        return "the trace is not the plan's at " + std::to_string(i);
    }
    if (!Put(entries_.try_emplace(plan.entry, -1).first->second, out.arrivals[0].tstates))
      return "the entry " + plan.entry + " took " + std::to_string(out.arrivals[0].tstates) + " and " +
             std::to_string(entries_[plan.entry]);
    for (size_t i = 0; i < expected.size(); ++i) {
      const int64_t end = i + 1 < expected.size() ? out.arrivals[i + 1].tstates : out.tstates;
      if (!Put(costs_[expected[i].second], end - out.arrivals[i].tstates))
        return "piece " + std::to_string(expected[i].second) + " took two times";
    }
    return "";
  }

 private:
  static bool Put(int64_t& slot, int64_t cost) {
    if (slot >= 0 && slot != cost) return false;
    slot = cost;
    return true;
  }
  std::vector<int64_t> costs_ = std::vector<int64_t>(kKeys, -1);
  std::map<std::string, int64_t> entries_ = {};
};

// Every shape the encoder writes, of each class.
const std::vector<Shape>& ShapesOf(TileClass c) {
  static const std::array<std::vector<Shape>, kTileClassCount> shapes = [] {
    std::array<std::vector<Shape>, kTileClassCount> all;
    for (int c = 0; c < kTileClassCount; ++c) all[c] = z80::WrittenShapes(static_cast<TileClass>(c));
    return all;
  }();
  return shapes[c];
}

std::vector<Tile> RandomShapes(size_t count, std::mt19937& random) {
  std::vector<Tile> tiles;
  for (size_t i = 0; i < count; ++i) {
    const auto c = static_cast<TileClass>(random() % kTileClassCount);
    const std::vector<Shape>& of_class = ShapesOf(c);
    tiles.push_back(z80::TileOf(of_class[random() % of_class.size()]));
  }
  return tiles;
}

Plan StreamPlan(const IndexedStream& s) {
  Plan plan{{}, "stream"};
  for (size_t t = 0; t < s.tiles.size(); ++t)
    plan.codes.push_back(
        {z80::ShapeOf(s.tiles[t]), s.starts[t], false, t + 1 < s.tiles.size() ? kMid : kEnd});
  return plan;
}

// A call for tile t by an index of 2^log2: the codes before it in its
// block passed (by DecodeTileAtSmall, decoded), then the tile.
Plan TileAtPlan(const IndexedStream& s, int log2, size_t t, bool decodes_passed) {
  const size_t first = t >> log2 << log2;
  Plan plan{{},
            "K" + std::to_string(1 << log2) + " bit " + std::to_string(s.starts[first] % 8) +
                (t > first ? " passing" : "")};
  for (size_t i = first; i <= t; ++i) {
    const Role role = i == t ? kEnd : i + 1 == t ? kPassLast : kPassMid;
    plan.codes.push_back({z80::ShapeOf(s.tiles[i]), s.starts[i], i < t && !decodes_passed, role});
  }
  return plan;
}

// The worst code of a slot for each bit it starts on and each it ends on.
struct Best {
  int64_t cost = -1;
  Shape shape;
};
using Slot = std::array<std::array<Best, 8>, 8>;

// The codes of every class, or of `only` that class.
Slot WorstCodes(const Model& model, const Timed& r, bool passed, Role role, std::string& missing,
                std::optional<TileClass> only = std::nullopt) {
  Slot slot;
  for (int c = 0; c < kTileClassCount; ++c) {
    if (only && *only != c) continue;
    for (const Shape& shape : ShapesOf(static_cast<TileClass>(c))) {
      for (int bit = 0; bit < 8; ++bit) {
        const std::optional<int64_t> cost = model.Cost(r, {shape, static_cast<size_t>(bit), passed, role});
        if (!cost) {
          missing = std::string(z80::ClassName(shape.tile_class)) + " at bit " + std::to_string(bit) + ", " +
                    std::string(shape.kinds.begin(), shape.kinds.end()) + (passed ? " passed" : "") +
                    ", role " + std::to_string(role);
          continue;
        }
        Best& best = slot[static_cast<size_t>(bit)][static_cast<size_t>((bit + z80::CodeBits(shape)) % 8)];
        if (*cost > best.cost) best = {*cost, shape};
      }
    }
  }
  return slot;
}

class BoundsTest : public ::testing::Test {
 protected:
  z80::Outcome Run(const Timed& r, const z80::Image& image, const IndexedStream& s, const z80::Registers& in,
                   const std::vector<uint8_t>& index = {}) {
    std::vector<uint16_t> watched = {image.labels.at(r.decode.start)};
    for (const Labels* labels : {&r.decode, &r.pass}) {
      if (!labels->start.empty()) watched.push_back(image.labels.at(labels->start));
      for (const auto& [c, heads] : labels->rows)
        for (const std::string& label : heads) watched.push_back(image.labels.at(label));
    }
    if (!r.found.empty()) watched.push_back(image.labels.at(r.found));
    machine_.Watch(watched);
    return z80::RunCall(machine_, image, in, [&](std::vector<uint8_t>& memory) {
      std::copy(s.stream.begin(), s.stream.end(), memory.begin() + kStreamAt);
      std::copy(index.begin(), index.end(), memory.begin() + kIndexAt);
    });
  }

  z80::Outcome RunStream(const Timed& r, const z80::Image& image, const IndexedStream& s) {
    const std::string name = r.name;
    const uint16_t de = name == "DecodeTilesZX" ? 0x4000 : name == "DecodeTilesToPort" ? 0x98 : 0x0100;
    return Run(r, image, s, {.bc = static_cast<uint16_t>(s.tiles.size()), .de = de, .hl = kStreamAt});
  }

  z80::Outcome RunTileAt(const Timed& r, const z80::Image& image, const IndexedStream& s, int log2,
                         size_t t) {
    return Run(r, image, s, {.bc = static_cast<uint16_t>(t), .de = kDest, .hl = kStreamAt, .ix = kIndexAt},
               IndexOf(s, log2));
  }

  z80::Machine machine_;
  Model model_;
};

struct StreamRoutine {
  Timed timed;
  std::array<int64_t, kTileClassCount> stated;  // docs/z80.md's worst tile of each class
};
void PrintTo(const StreamRoutine& r, std::ostream* out) { *out << r.timed.name; }

class StreamBoundsTest : public BoundsTest, public ::testing::WithParamInterface<StreamRoutine> {};

// A tile's cost is from the start of its code to the start of the next.
TEST_P(StreamBoundsTest, TheWorstTileOfEachClassIsBuiltAndTakesNoMoreThanStated) {
  const Timed& r = GetParam().timed;
  const z80::Image image = z80::LoadImage(r.image);
  std::mt19937 random(81);
  int64_t fixed = -1;  // a call's time beyond its tiles' costs
  for (int call = 0; call < 60; ++call) {
    const IndexedStream s =
        z80::StreamOfTiles("random shapes", z80::AfterBlanks(RandomShapes(100, random), call % 8));
    const z80::Outcome out = RunStream(r, image, s);
    const Plan plan = StreamPlan(s);
    ASSERT_EQ(model_.Learn(r, image, plan, out), "") << r.name;
    // The last tile timed as if another came after it, where it can be.
    int64_t tiles = 0;
    bool known = true;
    for (const PlanCode& code : plan.codes) {
      const std::optional<int64_t> cost = model_.Cost(r, {code.shape, code.start, false, kMid});
      known = known && cost.has_value();
      tiles += cost.value_or(0);
    }
    if (known) fixed = std::max(fixed, out.tstates - tiles);
  }
  std::cout << r.name << ": a call takes its tiles' costs and at most " << fixed << " T-states more\n";
  for (int c = 0; c < kTileClassCount; ++c) {
    std::string missing;
    const Slot slot = WorstCodes(model_, r, false, kMid, missing, static_cast<TileClass>(c));
    ASSERT_EQ(missing, "") << "no time for a piece of a tile of this class";
    Best worst;
    int worst_bit = 0;
    for (int bit = 0; bit < 8; ++bit) {
      for (const Best& best : slot[static_cast<size_t>(bit)]) {
        if (best.cost > worst.cost) worst = best, worst_bit = bit;
      }
    }
    // The tile after `bit` blanks, so that it starts on that bit, and a blank after it.
    const IndexedStream s =
        z80::StreamOfTiles("worst", z80::AfterBlanks({z80::TileOf(worst.shape), Tile{}}, worst_bit));
    const z80::Outcome out = RunStream(r, image, s);
    ASSERT_EQ(model_.Learn(r, image, StreamPlan(s), out), "");
    std::vector<int64_t> starts;
    for (const z80::Arrival& a : out.arrivals)
      if (a.address == image.labels.at(r.decode.start)) starts.push_back(a.tstates);
    ASSERT_EQ(starts.size(), s.tiles.size());
    const int64_t measured =
        starts[static_cast<size_t>(worst_bit) + 1] - starts[static_cast<size_t>(worst_bit)];
    std::cout << r.name << ", " << z80::ClassName(static_cast<TileClass>(c)) << ": at most " << measured
              << " T-states a tile (" << std::string(worst.shape.kinds.begin(), worst.shape.kinds.end())
              << " from bit " << worst_bit << ")\n";
    EXPECT_EQ(measured, worst.cost) << "the model's worst is not what the routine takes";
    EXPECT_LE(measured, GetParam().stated[c])
        << z80::ClassName(static_cast<TileClass>(c)) << "; update docs/z80.md's figure too";
  }
}

#define IMAGE(name) Z80_IMAGE_DIR "/" name
INSTANTIATE_TEST_SUITE_P(
    Routines, StreamBoundsTest,
    ::testing::Values(
        StreamRoutine{{"DecodeTiles", IMAGE("decode_tiles"), kSmallLabels, {}, ""},
                      {2830, 2966, 3034, 3330, 3168}},
        StreamRoutine{{"DecodeTilesFast", IMAGE("decode_tiles_fast"), FastLabels("DTF"), {}, ""},
                      {872, 2117, 2083, 2045, 1553}},
        StreamRoutine{{"DecodeTilesZX", IMAGE("decode_tiles_zx"), FastLabels("DTZ"), {}, ""},
                      {888, 2133, 2099, 2061, 1569}},
        StreamRoutine{{"DecodeTilesToPort", IMAGE("decode_tiles_to_port"), FastLabels("DTP"), {}, ""},
                      {864, 2169, 2134, 2065, 1549}},
        StreamRoutine{{"DecodeTilesOr", IMAGE("decode_tiles_or"), FastLabels("DTO"), {}, ""},
                      {992, 2336, 2249, 2187, 1673}},
        StreamRoutine{{"DecodeTilesXor", IMAGE("decode_tiles_xor"), FastLabels("DTX"), {}, ""},
                      {992, 2352, 2260, 2187, 1673}}),
    [](const auto& info) { return std::string(info.param.timed.name); });

struct TileAtRoutine {
  Timed timed;
  bool decodes_passed;            // DecodeTileAtSmall decodes the codes it passes
  std::array<int64_t, 8> stated;  // docs/z80.md's worst call at each K
};
void PrintTo(const TileAtRoutine& r, std::ostream* out) { *out << r.timed.name; }

class TileAtBoundsTest : public BoundsTest, public ::testing::WithParamInterface<TileAtRoutine> {
 protected:
  // The worst block's codes at K = 2^log2 and the bit its first code starts
  // on, and their time.
  struct Worst {
    int64_t cost = -1;
    int bit = 0;
    std::vector<Shape> codes;
  };
  Worst WorstBlock(int log2, const Slot& mid, const Slot& last, const Slot& end) {
    const bool found = !GetParam().timed.found.empty();
    // to_end[j][bit]: the worst time from a code starting on `bit` with j
    // codes still to pass before the tile, to the return; and its codes.
    std::vector<std::array<Worst, 8>> to_end(size_t{1} << log2);
    for (int bit = 0; bit < 8; ++bit) {
      for (const Best& best : end[static_cast<size_t>(bit)]) {
        const int64_t cost = best.cost + (found ? model_.Found(bit).value_or(-1000000) : 0);
        if (best.cost >= 0 && cost > to_end[0][static_cast<size_t>(bit)].cost)
          to_end[0][static_cast<size_t>(bit)] = {cost, bit, {best.shape}};
      }
    }
    for (size_t j = 1; j < to_end.size(); ++j) {
      for (int bit = 0; bit < 8; ++bit) {
        for (int next = 0; next < 8; ++next) {
          const Best& pass = (j == 1 ? last : mid)[static_cast<size_t>(bit)][static_cast<size_t>(next)];
          const Worst& rest = to_end[j - 1][static_cast<size_t>(next)];
          if (pass.cost < 0 || rest.cost < 0 ||
              pass.cost + rest.cost <= to_end[j][static_cast<size_t>(bit)].cost)
            continue;
          Worst w{pass.cost + rest.cost, bit, {pass.shape}};
          w.codes.insert(w.codes.end(), rest.codes.begin(), rest.codes.end());
          to_end[j][static_cast<size_t>(bit)] = w;
        }
      }
    }
    Worst worst;
    const std::string k = "K" + std::to_string(1 << log2) + " bit ";
    for (size_t j = 0; j < to_end.size(); ++j) {
      for (int bit = 0; bit < 8; ++bit) {
        const std::optional<int64_t> entry =
            model_.Entry(k + std::to_string(bit) + (j > 0 ? " passing" : ""));
        Worst w = to_end[j][static_cast<size_t>(bit)];
        if (!entry || w.cost < 0) continue;
        // The found tile's piece was counted from its own bit: take it off
        // where the tile is the block's first.
        if (j == 0 && found) w.cost -= model_.Found(bit).value_or(0);
        if (*entry + w.cost > worst.cost) worst = {*entry + w.cost, bit, w.codes};
      }
    }
    return worst;
  }
};

// The block before the worst one: K - 1 blanks and a 0-sim tile whose
// literal rows make the worst block's first code start on `bit`.
std::vector<Tile> BlockBefore(int k, int bit) {
  std::vector<Tile> tiles(static_cast<size_t>(k - 1), Tile{});
  Shape lead{kSim0, {'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}};
  const int literals = ((k - bit) % 8 + 8) % 8;
  for (int r = 0; r < literals; ++r) lead.kinds[static_cast<size_t>(7 - r)] = 'L';
  tiles.push_back(z80::TileOf(lead));
  return tiles;
}

TEST_P(TileAtBoundsTest, TheWorstCallAtEveryKIsBuiltAndTakesNoMoreThanStated) {
  const Timed& r = GetParam().timed;
  const z80::Image image = z80::LoadImage(r.image);
  std::mt19937 random(82);
  // Every tile alone (K = 1) at every bit, and tiles at random for the
  // other K.
  for (int round = 0; round < 8; ++round) {
    const IndexedStream s =
        z80::StreamOfTiles("random shapes", z80::AfterBlanks(RandomShapes(400, random), round));
    for (int log2 = 0; log2 <= kLargestIndexSpacingLog2; ++log2) {
      for (size_t call = 0; call < (log2 == 0 ? s.tiles.size() : 150); ++call) {
        const size_t t = log2 == 0 ? call : random() % s.tiles.size();
        ASSERT_EQ(model_.Learn(r, image, TileAtPlan(s, log2, t, GetParam().decodes_passed),
                               RunTileAt(r, image, s, log2, t)),
                  "")
            << "K = " << (1 << log2) << ", tile " << t;
      }
    }
  }
  std::string missing;
  const Slot mid = WorstCodes(model_, r, !GetParam().decodes_passed, kPassMid, missing);
  const Slot last = WorstCodes(model_, r, !GetParam().decodes_passed, kPassLast, missing);
  const Slot end = WorstCodes(model_, r, false, kEnd, missing);
  ASSERT_EQ(missing, "") << "no time for a piece of this class";
  for (int c = 0; c < kTileClassCount && !GetParam().decodes_passed; ++c) {
    std::string none;
    const Slot passes = WorstCodes(model_, r, true, kPassMid, none, static_cast<TileClass>(c));
    int64_t worst = 0;
    for (const std::array<Best, 8>& from : passes) {
      for (const Best& best : from) worst = std::max(worst, best.cost);
    }
    std::cout << r.name << ": passing a " << z80::ClassName(static_cast<TileClass>(c))
              << " code takes at most " << worst << " T-states\n";
  }
  for (int log2 = 0; log2 <= kLargestIndexSpacingLog2; ++log2) {
    const int k = 1 << log2;
    const Worst worst = WorstBlock(log2, mid, last, end);
    ASSERT_GE(worst.cost, 0) << "no entry timed at K = " << k;
    std::vector<Tile> tiles = BlockBefore(k, worst.bit);
    for (const Shape& shape : worst.codes) tiles.push_back(z80::TileOf(shape));
    const IndexedStream s = z80::StreamOfTiles("worst", tiles);
    const size_t t = tiles.size() - 1;
    ASSERT_EQ(s.starts[static_cast<size_t>(k)] % 8, static_cast<size_t>(worst.bit));
    const z80::Outcome out = RunTileAt(r, image, s, log2, t);
    ASSERT_EQ(model_.Learn(r, image, TileAtPlan(s, log2, t, GetParam().decodes_passed), out), "");
    std::string classes;
    for (const Shape& shape : worst.codes)
      classes += std::string(classes.empty() ? "" : ", ") + z80::ClassName(shape.tile_class);
    std::cout << r.name << ", K = " << k << ": at most " << out.tstates << " T-states a call (" << classes
              << ", from bit " << worst.bit << ")\n";
    EXPECT_EQ(out.tstates, worst.cost) << "the model's worst is not what the routine takes";
    EXPECT_TRUE(std::equal(s.tiles[t].begin(), s.tiles[t].end(), out.memory.begin() + kDest))
        << "K = " << k << ": the worst call's tile is not the tile";
    EXPECT_LE(out.tstates, GetParam().stated[static_cast<size_t>(log2)])
        << "K = " << k << "; update docs/z80.md too";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Routines, TileAtBoundsTest,
    ::testing::Values(
        TileAtRoutine{{"DecodeTileAt", IMAGE("decode_tile_at"), FastLabels("DTF"), kPassLabels, "DTA_Found"},
                      false,
                      {2589, 3452, 4966, 7988, 14010, 25992, 49912, 97708}},
        TileAtRoutine{{"DecodeTileAtSmall", IMAGE("decode_tile_at_small"), kSmallLabels, {}, ""},
                      true,
                      {3884, 7490, 14536, 28584, 56690, 112858, 225150, 449690}}),
    [](const auto& info) { return std::string(info.param.timed.name); });

}  // namespace
}  // namespace quillo
