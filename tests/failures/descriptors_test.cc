// A run started with standard input, output or error closed (`>&-`) runs
// as it does with /dev/null there: none of the tool's own files takes the
// closed descriptor's place, where a write meant for the screen would land
// in the output, or the terminal would be drawn on twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/failures/tools.h"

namespace quillo::failures {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

struct Tool {
  const char* binary;
  const char* input;
  std::string keys;
  std::vector<const char*> prompts = {};  // at a terminal, each answered with Enter
  std::vector<std::string> args = {};     // else the input and out.z80
};

struct Outcome {
  Result result;
  std::string written;  // out.z80, or "(none)"
};

TEST(DescriptorTest, AClosedStandardDescriptorIsAsDevNull) {
  const std::vector<Tool> tools = {
      {kCompress, "in.z80", "\r\r", {"Input File:", "Output File:"}},
      {kTalven, "in.bin", ""},
      {kDecompress, "in.cmp", ""},
      {kQuillo, "in.z80", "", {}, {"pack", "-o", "out.z80", "in.z80"}},
      {kQuillo, "in.png", "", {}, {"source", "-o", "out.z80", "in.png"}},
      {kQuillo, "-", "", {}, {"source", "-"}},  // standard input and output
  };
  ScopedTempDir dir;
  WriteFile(dir.File("in.z80"), SourceRows({0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18}));
  WriteFile(dir.File("in.bin"), "\x18\x3C\x7E\xFF\xFF\x7E\x3C\x18");
  WriteFile(dir.File("in.cmp"), kCompressedSource);
  ASSERT_EQ(
      RunProcess({.program = kQuillo, .args = {"png", "-o", "in.png", "in.bin"}, .dir = dir.path()}).status,
      0);
  for (const Tool& tool : tools) {
    for (int fd : {0, 1, 2}) {
      for (bool terminal : {false, true}) {
        if (terminal && tool.input == std::string("-")) continue;  // it would read the terminal to its end
        SCOPED_TRACE(std::string(tool.binary) + " " + tool.input + ", descriptor " + std::to_string(fd) +
                     (terminal ? " at a terminal" : ""));
        auto run = [&](bool closed) {
          std::filesystem::remove(dir.File("out.z80"));
          Process process(
              {.program = tool.binary,
               .args = tool.args.empty() ? std::vector<std::string>{tool.input, "out.z80"} : tool.args,
               .dir = dir.path(),
               .keys = terminal ? "" : tool.keys,
               .keys_from = terminal ? testing::KeysFrom::kTerminal : testing::KeysFrom::kPipe,
               .env = {{"TERM", "xterm"}},
               .output_on_terminal = terminal,
               .errors_on_terminal = terminal,
               .in_child = [fd, closed] {
                 if (closed) {
                   close(fd);
                   return;
                 }
                 const int null = open("/dev/null", O_RDWR);
                 if (null < 0 || dup2(null, fd) < 0) _exit(125);
                 close(null);
               }});
          // Keys typed ahead of a prompt are dropped as it takes the
          // terminal: each is typed once its prompt is shown and the
          // terminal is taken (without standard input the first ends the
          // run).
          if (terminal && fd != 0) {
            for (const char* prompt : tool.prompts) {
              EXPECT_TRUE(process.AwaitOutput(prompt)) << prompt;
              // A key typed before the tool has the terminal's line mode
              // off arrives as a line feed, which is no Enter there.
              for (int i = 0; i < 1000 && (process.TerminalModes().c_lflag & ICANON) != 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              process.Keys("\r");
            }
          }
          Outcome done{process.Wait(), "(none)"};
          if (std::filesystem::exists(dir.File("out.z80"))) done.written = ReadFile(dir.File("out.z80"));
          return done;
        };
        const Outcome null = run(false);
        const Outcome closed = run(true);
        EXPECT_EQ(closed.result.status, null.result.status);
        EXPECT_EQ(closed.result.output, null.result.output);
        EXPECT_EQ(closed.result.errors, null.result.errors);
        EXPECT_EQ(closed.written, null.written);
      }
    }
  }
}

}  // namespace
}  // namespace quillo::failures
