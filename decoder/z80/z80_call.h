// One call of a Z80 routine in the emulator, as the tests of the entry
// points and of their bounds make it: memory filled with a pattern, the
// routine's image at its origin, a HALT to return to above the stack, an
// interrupt handler at 0038h, IY and the alternate registers set to values
// the routine must keep. What comes back is the registers, the T-states,
// the memory before and after, what was read and written and the OUTs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "decoder/z80/example_build.h"
#include "decoder/z80/z80_machine.h"
#include "testing/temp_dir.h"

namespace quillo::z80 {

inline constexpr uint16_t kOrigin = Z80_ROUTINE_ORIGIN;
inline constexpr uint16_t kReturnAddress = 0x7FF0;
inline constexpr uint16_t kStackTop = 0x7FE0;  // SP on entry, the return address pushed
inline constexpr int kStackAllowed = 48;       // what the checks look at below it
inline constexpr uint16_t kIY = 0x1357, kAlternate = 0x2468;

// The routine's image (NAME.bin) and its labels (NAME.sym).
struct Image {
  std::vector<uint8_t> bytes;
  std::map<std::string, uint16_t> labels;
};

inline Image LoadImage(const std::string& base) {
  return {LoadBinary(base + ".bin"), Symbols(testing::ReadFile(base + ".sym"))};
}

inline uint8_t Pattern(size_t address) { return static_cast<uint8_t>(address * 7 + 0x5A); }

struct Outcome {
  bool returned = false;
  Registers out;
  int64_t tstates = 0;
  std::vector<uint8_t> before, memory;
  std::vector<bool> read, written;
  std::vector<PortWrite> ports;
  std::vector<Arrival> arrivals;

  int StackUsed() const {
    int used = 0;
    for (int below = 1; below <= kStackAllowed; ++below) {
      if (written[kStackTop - below]) used = below;
    }
    return used;
  }
};

inline bool InStack(size_t address) {
  return address < kStackTop + 2u && address >= kStackTop - kStackAllowed;
}

// Runs `image` with `in` (PC and SP are set here); `place` puts the call's
// data into memory first.
inline Outcome RunCall(Machine& machine, const Image& image, Registers in,
                       const std::function<void(std::vector<uint8_t>&)>& place, int interrupt_every = 0,
                       int64_t limit = 50'000'000) {
  static constexpr uint8_t kHandler[] = {0xF5, 0xC5, 0xD5, 0xE5, 0xDD, 0xE5, 0xDD,
                                         0xE1, 0xE1, 0xD1, 0xC1, 0xF1, 0xFB, 0xC9};
  std::vector<uint8_t>& memory = machine.memory();
  for (size_t a = 0; a < memory.size(); ++a) memory[a] = Pattern(a);
  machine.Load(0x0038, {std::begin(kHandler), std::end(kHandler)});
  machine.Load(kOrigin, image.bytes);
  memory[kReturnAddress] = 0x76;  // HALT
  memory[kStackTop] = kReturnAddress & 0xFF;
  memory[kStackTop + 1] = kReturnAddress >> 8;
  place(memory);
  Outcome out;
  out.before = memory;
  in.pc = kOrigin;
  in.sp = kStackTop;
  in.iy = kIY;
  in.alternate.fill(kAlternate);
  out.returned = machine.Run(in, kReturnAddress, limit, interrupt_every);
  out.tstates = machine.tstates();
  out.out = {
      .pc = machine.Get(regPC),
      .sp = machine.Get(regSP),
      .af = machine.Get(regAF),
      .bc = machine.Get(regBC),
      .de = machine.Get(regDE),
      .hl = machine.Get(regHL),
      .ix = machine.Get(regIX),
      .iy = machine.Get(regIY),
      .alternate = {machine.Get(regAF_), machine.Get(regBC_), machine.Get(regDE_), machine.Get(regHL_)}};
  out.memory = memory;
  out.read = machine.read();
  out.written = machine.written();
  out.ports = machine.port_writes();
  out.arrivals = machine.arrivals();
  return out;
}

// What every entry point promises besides its result: it returns, with SP,
// IY and the alternate registers as they were.
inline std::string BrokenPromise(const Outcome& out) {
  if (!out.returned) return "did not return";
  if (out.out.sp != kStackTop + 2) return "SP is not back";
  if (out.out.iy != kIY) return "IY changed";
  if (std::any_of(out.out.alternate.begin(), out.out.alternate.end(),
                  [](uint16_t r) { return r != kAlternate; }))
    return "an alternate register changed";
  return "";
}

}  // namespace quillo::z80
