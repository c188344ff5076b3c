// The TI-83 Plus example (examples/ti83plus), built by its Makefile as a
// user builds it. Its .8xp file is read as the calculator's link software
// reads one: header, variable entry and checksum. The program it holds is
// then run in the emulator where the OS runs programs (its code at 9D95h),
// with the OS's calls (rst 28h and the call's address) answered by a stub
// that logs them: the graph buffer must hold the tiles in their grid when
// the program has the OS copy it to the screen, and the program may write
// only the RAM the OS leaves to programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/z80/example_build.h"
#include "decoder/z80/z80_machine.h"
#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo {
namespace {

using testing::ReadFile;
using z80::Machine;

const z80::ExampleBuild& Example() {
  static const z80::ExampleBuild built("ti83plus", {{"QUILLO", QUILLO_QUILLO_BINARY}});
  return built;
}

unsigned WordAt(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

// The program a .8xp file holds, or a failed assertion on the first field
// that is not as the format has it.
void ReadProgramFile(const std::string& file, std::string* program) {
  constexpr size_t kHeader = 55, kEntryHeader = 17;
  ASSERT_GE(file.size(), kHeader + kEntryHeader + 4);
  EXPECT_EQ(file.substr(0, 11), std::string("**TI83F*\x1A\x0A\x00", 11));
  const size_t data_length = WordAt(file, 53);
  ASSERT_EQ(file.size(), kHeader + data_length + 2) << "the data's length";
  const std::string data = file.substr(kHeader, data_length);
  unsigned sum = 0;
  for (const char byte : data) sum += static_cast<uint8_t>(byte);
  EXPECT_EQ(WordAt(file, kHeader + data_length), sum & 0xFFFF) << "the checksum";

  EXPECT_EQ(WordAt(data, 0), 0x0D) << "the entry's header length";
  const size_t variable_length = WordAt(data, 2);
  EXPECT_EQ(data[4], 0x05) << "a program's type";
  EXPECT_EQ(data.substr(5, 8), std::string("TILES\0\0\0", 8));
  EXPECT_EQ(data[13], 0) << "version";
  EXPECT_EQ(data[14], 0) << "flag: in RAM";
  EXPECT_EQ(WordAt(data, 15), variable_length) << "the length, given twice";
  ASSERT_EQ(data.size(), kEntryHeader + variable_length);
  const size_t program_length = WordAt(data, kEntryHeader);
  ASSERT_EQ(program_length + 2, variable_length);
  *program = data.substr(kEntryHeader + 2);
}

// The OS's calls: rst 28h is followed by the call's address, which the stub
// appends to a log (a pointer at kLogPointer to the next free word) before
// returning past it.
constexpr uint16_t kLogPointer = 0x0040, kLog = 0x0042, kReturn = 0x0060;
constexpr uint8_t kCallStub[] = {
    0xE3,              // ex (sp),hl     HL = the call's address
    0xD5,              // push de
    0x5E, 0x23,        // ld e,(hl); inc hl
    0x56, 0x23,        // ld d,(hl); inc hl
    0xE5,              // push hl        where the program goes on
    0x2A, 0x40, 0x00,  // ld hl,(kLogPointer)
    0x73, 0x23,        // ld (hl),e; inc hl
    0x72, 0x23,        // ld (hl),d; inc hl
    0x22, 0x40, 0x00,  // ld (kLogPointer),hl
    0xE1,              // pop hl
    0xD1,              // pop de
    0xE3,              // ex (sp),hl
    0xC9,              // ret
};

constexpr uint16_t kProgramAt = 0x9D93, kCodeAt = 0x9D95;
constexpr uint16_t kPlotSScreen = 0x9340, kAppBackUpScreen = 0x9872, kBuffer = 768;
constexpr uint16_t kFlags = 0x89F0;  // IY, for the OS
constexpr uint16_t kStack = 0xFFE0;
constexpr uint16_t kGrBufCpy = 0x486A, kGetKey = 0x4972;
// Where show.asm puts the tiles: tile t in the cell of row
// kRow + t / kColumns, column kColumn + t % kColumns, of 8x8 pixels each.
constexpr int kRow = 3, kColumn = 1, kColumns = 9;

TEST(Ti83PlusExampleTest, TheProgramFileIsAsTheLinkSoftwareReadsIt) {
  ASSERT_EQ(Example().status, 0) << Example().log;
  std::string program;
  ASSERT_NO_FATAL_FAILURE(ReadProgramFile(ReadFile(Example().Out("TILES.8xp").string()), &program));
  EXPECT_EQ(program, ReadFile(Example().Out("show.bin").string()));
  EXPECT_EQ(program.substr(0, 2), "\xBB\x6D") << "an assembly program's tokens";
}

TEST(Ti83PlusExampleTest, ProgramFillsTheGraphBufferWithTheGridBeforeTheOsCopiesIt) {
  ASSERT_EQ(Example().status, 0) << Example().log;
  std::string program;
  ASSERT_NO_FATAL_FAILURE(ReadProgramFile(ReadFile(Example().Out("TILES.8xp").string()), &program));
  const std::string art = ReadFile(QUILLO_SOURCE_DIR "/examples/tiles.bin");
  ASSERT_EQ(art.size() % 8, 0u);

  Machine machine;
  std::vector<uint8_t>& memory = machine.memory();
  // What the buffers held before: the program must clear what it shows.
  std::fill(memory.begin() + kPlotSScreen, memory.begin() + kPlotSScreen + kBuffer, 0xA5);
  std::fill(memory.begin() + kAppBackUpScreen, memory.begin() + kAppBackUpScreen + kBuffer, 0x5A);
  machine.Load(kProgramAt, std::vector<uint8_t>(program.begin(), program.end()));
  machine.Load(0x0028, std::vector<uint8_t>(std::begin(kCallStub), std::end(kCallStub)));
  memory[kLogPointer] = kLog & 0xFF;
  memory[kLogPointer + 1] = kLog >> 8;
  memory[kReturn] = 0x76;  // halt
  memory[kStack] = kReturn & 0xFF;
  memory[kStack + 1] = kReturn >> 8;
  ASSERT_TRUE(machine.Run({.pc = kCodeAt, .sp = kStack, .iy = kFlags}, kReturn, 10'000'000));
  EXPECT_EQ(machine.Get(regSP), kStack + 2);
  EXPECT_EQ(machine.Get(regIY), kFlags);

  const auto word = [&](uint16_t at) { return unsigned{memory[at]} | unsigned{memory[at + 1]} << 8; };
  const std::vector<unsigned> calls = {word(kLog), word(kLog + 2)};
  EXPECT_EQ(calls, (std::vector<unsigned>{kGrBufCpy, kGetKey})) << "the OS calls, in their order";
  EXPECT_EQ(word(kLogPointer), kLog + 4u) << "more OS calls than two";

  // The buffer now is what the OS copied: nothing but the tiles.
  std::string expected(kBuffer, '\0');
  for (size_t tile = 0; tile < art.size() / 8; ++tile) {
    const int row = kRow + static_cast<int>(tile) / kColumns,
              column = kColumn + static_cast<int>(tile) % kColumns;
    for (int line = 0; line < 8; ++line)
      expected[(static_cast<size_t>(row) * 8 + static_cast<size_t>(line)) * 12 +
               static_cast<size_t>(column)] = art[tile * 8 + line];
  }
  EXPECT_EQ(std::string(memory.begin() + kPlotSScreen, memory.begin() + kPlotSScreen + kBuffer), expected);

  for (size_t at = 0; at < memory.size(); ++at) {
    const bool in_buffers = (at >= kPlotSScreen && at < kPlotSScreen + kBuffer) ||
                            (at >= kAppBackUpScreen && at < kAppBackUpScreen + kBuffer);
    const bool in_harness = (at >= kLogPointer && at < kLog + 4) || (at >= kStack - 64 && at < kStack);
    EXPECT_TRUE(!machine.written()[at] || in_buffers || in_harness) << "wrote " << at;
  }
}

TEST(Ti83PlusExampleTest, ProgramFileToolRefusesWhatTheCalculatorCannotTake) {
  ASSERT_EQ(Example().status, 0) << Example().log;
  testing::ScopedTempDir dir;
  testing::WriteFile(dir.File("empty.bin"), "");
  const std::string program = Example().Out("show.bin").string();
  struct Case {
    const char* name;
    std::string input;
    int status;
  };
  for (const Case& refused :
       {Case{"tiles", program, 2}, Case{"TOOLONGER", program, 2}, Case{"1TILES", program, 2},
        Case{"", program, 2}, Case{"TILES", dir.File("empty.bin"), 1},
        Case{"TILES", dir.File("missing.bin"), 1}}) {
    SCOPED_TRACE(std::string(refused.name) + " " + refused.input);
    const testing::Result run =
        testing::RunProcess({.program = Example().Out("make_8xp").string(),
                             .args = {dir.File("out.8xp"), refused.name, refused.input}});
    EXPECT_EQ(run.status, refused.status) << run.errors;
    EXPECT_NE(run.errors.find("make_8xp"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.8xp")));
  }
}

}  // namespace
}  // namespace quillo
