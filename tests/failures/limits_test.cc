// The tools under the limits a user or a service may set: an address-space
// limit (`ulimit -v`, `prlimit --as`) and a stack limit (`ulimit -s`). Where
// a run can be made at all it gives the same bytes as without the limit;
// "Out of memory" comes only where even one worker on one processor cannot
// run, and never at a larger limit than one that worked.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/failures/tools.h"

namespace quillo::failures {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

struct Tool {
  const char* binary;
  std::string name;  // as it names itself on standard error
  std::vector<std::string> args;
  std::string keys = {};
};

class LimitTest : public ::testing::Test {
 public:
  // Inputs large enough that every tool takes its workers and hands whole
  // blocks to its writing threads: a few MB of output each.
  void SetUp() override {
    std::vector<uint8_t> rows(1 << 17);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + i / 8);
    WriteFile(dir_.File("in.z80"), SourceRows(rows));
    WriteFile(dir_.File("in.bin"), std::string(rows.begin(), rows.end()));
    ASSERT_EQ(
        RunProcess({.program = kCompress, .args = {"in.z80", "in.cmp"}, .dir = dir_.path(), .keys = "\r\r"})
            .status,
        0);
    ASSERT_EQ(RunProcess({.program = kQuillo, .args = {"png", "-o", "in.png", "in.bin"}, .dir = dir_.path()})
                  .status,
              0);
  }

  const std::vector<Tool> tools_ = {
      {kCompress, "compress", {"in.z80", "out.z80"}, "\r\r"},
      {kTalven, "TALVEN", {"in.bin", "out.z80"}},
      {kDecompress, "decompress", {"in.cmp", "out.z80"}},
      {kQuillo, "quillo", {"pack", "-q", "-o", "out.z80", "in.z80"}},
      {kQuillo, "quillo", {"source", "-o", "out.z80", "in.png"}},
  };

  struct Outcome {
    int status;
    std::string errors;
    std::string written;  // out.z80, or "" when there is none
  };
  Outcome RunUnder(const Tool& tool, std::vector<std::pair<int, rlim_t>> limits, bool one_processor = false) {
    std::filesystem::remove(dir_.File("out.z80"));
    const Result result = RunProcess({.program = tool.binary,
                                      .args = tool.args,
                                      .dir = dir_.path(),
                                      .keys = tool.keys,
                                      .limits = std::move(limits),
                                      .in_child = [one_processor] {
                                        if (!one_processor) return;
                                        cpu_set_t one;
                                        CPU_ZERO(&one);
                                        CPU_SET(sched_getcpu(), &one);
                                        sched_setaffinity(0, sizeof one, &one);
                                      }});
    Outcome outcome{result.status, result.errors, ""};
    if (std::filesystem::exists(dir_.File("out.z80"))) outcome.written = ReadFile(dir_.File("out.z80"));
    return outcome;
  }
  // The smallest address-space limit, from `from` by `step`, at which
  // `--version` runs.
  static rlim_t WhereVersionRuns(const char* binary, int resource, rlim_t from, rlim_t step, rlim_t until) {
    for (rlim_t limit = from; limit < until; limit += step) {
      if (RunProcess({.program = binary, .args = {"--version"}, .limits = {{resource, limit}}}).status == 0) {
        return limit;
      }
    }
    return until;
  }
  std::string Trace(const Tool& tool) const {
    std::string trace = tool.binary;
    for (const std::string& arg : tool.args) trace += " " + arg;
    return trace;
  }

  ScopedTempDir dir_;
};

// The sanitizers' runtime reserves far more address space than any limit
// here: under them the sweep is left out of the build.
#ifndef QUILLO_SANITIZED
TEST_F(LimitTest, AMemoryLimitFailsOnlyWhereNoWayRuns) {
  constexpr rlim_t kMiB = rlim_t{1} << 20;
  for (const Tool& tool : tools_) {
    SCOPED_TRACE(Trace(tool));
    const std::string expected = RunUnder(tool, {}).written;
    ASSERT_FALSE(expected.empty());
    bool worked = false;
    for (rlim_t limit = WhereVersionRuns(tool.binary, RLIMIT_AS, 4 * kMiB, kMiB, 64 * kMiB);
         limit <= 64 * kMiB; limit += limit < 24 * kMiB ? kMiB : 4 * kMiB) {
      SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB");
      const Outcome all = RunUnder(tool, {{RLIMIT_AS, limit}});
      const Outcome alone = RunUnder(tool, {{RLIMIT_AS, limit}}, true);
      for (const Outcome& outcome : {all, alone}) {
        if (outcome.status == 0) {
          EXPECT_TRUE(outcome.written == expected) << outcome.written.size() << " bytes";
        } else {
          EXPECT_EQ(outcome.status, 1);
          EXPECT_EQ(outcome.errors, tool.name + ": Out of memory\n");
          EXPECT_EQ(outcome.written, "") << "nothing written";
        }
      }
      if (alone.status == 0) {
        EXPECT_EQ(all.status, 0) << "where one processor's way runs, the tool runs";
      }
      if (worked) {
        EXPECT_EQ(all.status, 0) << "a smaller limit worked";
      }
      worked = worked || all.status == 0;
    }
    EXPECT_TRUE(worked) << "not even at 64 MiB";
  }
}
#endif

// The sanitizers' runtime takes stack of its own on every thread, more
// than these limits leave: under them this test is left out of the build
// too.
#ifndef QUILLO_SANITIZED
// The work has stacks of its own size, so that a tool runs wherever it
// starts at all. At a stack limit of 16 KiB the system's loader alone fails
// in some runs (where the stack starts in its first pages is random), so
// the tool may fail no more often than --version does there, and every run
// that ends gives the same bytes; at 64 KiB every run works.
TEST_F(LimitTest, AStackLimitAtWhichTheToolStartsIsEnough) {
  constexpr rlim_t kKiB = 1024;
  constexpr int kRuns = 40;
  for (const Tool& tool : tools_) {
    SCOPED_TRACE(Trace(tool));
    const std::string expected = RunUnder(tool, {}).written;
    int version_failed = 0;
    int failed = 0;
    for (int run = 0; run < kRuns; ++run) {
      const Result version =
          RunProcess({.program = tool.binary, .args = {"--version"}, .limits = {{RLIMIT_STACK, 16 * kKiB}}});
      version_failed += version.status != 0;
      const Outcome outcome = RunUnder(tool, {{RLIMIT_STACK, 16 * kKiB}});
      failed += outcome.status != 0;
      if (outcome.status == 0) {
        EXPECT_TRUE(outcome.written == expected) << outcome.written.size() << " bytes";
      }
    }
    // The loader's share varies a little from one set of runs to the next.
    EXPECT_LE(failed, version_failed + kRuns / 8) << version_failed << " runs of --version failed";
    const Outcome roomy = RunUnder(tool, {{RLIMIT_STACK, 64 * kKiB}});
    EXPECT_EQ(roomy.status, 0);
    EXPECT_TRUE(roomy.written == expected);
  }
}
#endif

}  // namespace
}  // namespace quillo::failures
