/*
 * Runs small shell commands through RunProcess and Process and compares what comes back with fixed
 * values. The first test is a table: a row pairs a Command with the status, signal and two texts
 * it must give, and one loop runs the rows. The second drives a live Process step by step, where
 * the order matters: wait for output, send keys, wait again, then collect the Result.
 */
#include "testing/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "testing/temp_dir.h"

namespace quillo::testing {
namespace {

// What the tests read from a run: a status that says how it ended, and
// standard input, output and error where the command put them.
TEST(ProcessRunnerTest, StatusAndStreamsAsAShellShowsThem) {
  struct Ended {
    // 128 plus the signal's number when a signal ended the run, so SIGTERM (15) gives 143. A plain
    // exit can give such a number too, so only `signal` tells the two apart.
    int status;
    int signal;
    std::string output;
    std::string errors;
  };
  struct Case {
    const char* what;
    Ended ended;
    Command command;
  };
  // Some rows let the shell check its own surroundings: `[ -p /dev/stdin ] && cat` prints the keys
  // only when they come through a pipe, and otherwise ends with a non-zero status. In the last row
  // the terminal turns \n into \r\n, while standard error keeps its plain \n.
  const Case cases[] = {
      {"an exit status",
       {3, 0, "out\n", "err\n"},
       {.program = "sh", .args = {"-c", "echo out; echo err >&2; exit 3"}}},
      {"its own exit with 130 is no signal", {130, 0, "", ""}, {.program = "sh", .args = {"-c", "exit 130"}}},
      {"ended by a signal",
       {128 + SIGTERM, SIGTERM, "", ""},
       {.program = "sh", .args = {"-c", "kill -TERM $$"}}},
      {"no such program", {127, 0, "", ""}, {.program = "/nonexistent/program"}},
      {"piped keys",
       {0, 0, "a\rb", ""},
       {.program = "sh", .args = {"-c", "[ -p /dev/stdin ] && cat"}, .keys = "a\rb"}},
      {"keys from a file",
       {0, 0, "k", ""},
       {.program = "sh",
        .args = {"-c", "[ -f /dev/stdin ] && cat"},
        .keys = "k",
        .keys_from = KeysFrom::kFile}},
      {"environment",
       {0, 0, "xnone\n", ""},
       {.program = "sh", .args = {"-c", "echo $A${HOME:-none}"}, .env = {{"A", "x"}, {"HOME", {}}}}},
      {"limits",
       {0, 0, "0\n", ""},
       {.program = "sh", .args = {"-c", "ulimit -c"}, .limits = {{RLIMIT_CORE, 0}}}},
      {"ignored signals",
       {0, 0, "on\n", ""},
       {.program = "sh", .args = {"-c", "kill -USR1 $$; echo on"}, .ignored_signals = {SIGUSR1}}},
      {"a terminal for standard output only",
       {0, 0, "25 80\r\n", "e\n"},
       {.program = "sh",
        .args = {"-c", "[ -t 1 ] && [ ! -t 2 ] && stty size <&1 && echo e >&2"},
        .output_on_terminal = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result result = RunProcess(c.command);
    EXPECT_EQ(result.status, c.ended.status);
    EXPECT_EQ(result.signal, c.ended.signal);
    EXPECT_EQ(result.output, c.ended.output);
    EXPECT_EQ(result.errors, c.ended.errors);
  }
}

TEST(ProcessRunnerTest, WorkingFolderAndKeysGivenWhileItRuns) {
  ScopedTempDir dir;
  Process process({.program = "sh",
                   .args = {"-c", "pwd; read line; echo got $line; read line; echo then $line"},
                   .dir = dir.path(),
                   .close_keys = false});
  ASSERT_TRUE(process.AwaitOutput(dir.path().string() + "\n"));
  process.Keys("one\n");
  ASSERT_TRUE(process.AwaitOutput("got one\n"));
  process.Keys("two\n");
  const Result result = process.Wait();
  EXPECT_EQ(result.status, 0);
  // The result holds the output from the start, with the parts AwaitOutput has already matched.
  EXPECT_EQ(result.output, dir.path().string() + "\ngot one\nthen two\n");
  EXPECT_FALSE(Process({.program = "true"}).AwaitOutput("never")) << "an ended run shows no more";
}

}  // namespace
}  // namespace quillo::testing
