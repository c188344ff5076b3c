// An emulated Z80 (libz80ex) with 64 KiB of memory that records which bytes
// a run reads and writes, what it sends to the ports and when, and counts
// its T-states; it can also note the time of each arrival at chosen
// addresses. What the tests of the Z80 routines and of the example programs
// run them on.
#pragma once

#include <z80ex.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace quillo::z80 {

inline std::vector<uint8_t> LoadBinary(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A byte sent by OUT, and the T-states counted when the instruction began.
struct PortWrite {
  uint16_t port;
  uint8_t value;
  int64_t tstates;
};

// An instruction begun at a watched address.
struct Arrival {
  uint16_t address;
  int64_t tstates;
};

struct Registers {
  uint16_t pc = 0, sp = 0, af = 0, bc = 0, de = 0, hl = 0, ix = 0, iy = 0;
  std::array<uint16_t, 4> alternate{};  // AF', BC', DE', HL'
};

class Machine {
 public:
  Machine() : memory_(65536, 0), read_(65536, false), written_(65536, false) {
    cpu_ = z80ex_create(&Machine::Read, this, &Machine::Write, this, &Machine::PortRead, this,
                        &Machine::OnPortWrite, this, &Machine::InterruptRead, this);
  }
  ~Machine() { z80ex_destroy(cpu_); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  std::vector<uint8_t>& memory() { return memory_; }
  const std::vector<bool>& read() const { return read_; }
  const std::vector<bool>& written() const { return written_; }
  const std::vector<PortWrite>& port_writes() const { return port_writes_; }
  const std::vector<Arrival>& arrivals() const { return arrivals_; }
  // Arrivals at `addresses` are noted from the next run on.
  void Watch(const std::vector<uint16_t>& addresses) {
    watched_.assign(65536, false);
    for (uint16_t address : addresses) watched_[address] = true;
  }
  void Load(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) memory_[(address + i) & 0xFFFF] = bytes[i];
  }

  // Starts the CPU afresh with `start` and runs until PC reaches `stop`
  // (or the CPU halts, with kHalt), or `limit` T-states have passed (false
  // then). With `interrupt_every`, a maskable interrupt (mode 1) is raised
  // every that many instructions.
  static constexpr int kHalt = -1;
  bool Run(const Registers& start, int stop, int64_t limit, int interrupt_every = 0) {
    std::fill(read_.begin(), read_.end(), false);
    std::fill(written_.begin(), written_.end(), false);
    port_writes_.clear();
    arrivals_.clear();
    z80ex_reset(cpu_);
    z80ex_set_reg(cpu_, regPC, start.pc);
    z80ex_set_reg(cpu_, regSP, start.sp);
    z80ex_set_reg(cpu_, regAF, start.af);
    z80ex_set_reg(cpu_, regBC, start.bc);
    z80ex_set_reg(cpu_, regDE, start.de);
    z80ex_set_reg(cpu_, regHL, start.hl);
    z80ex_set_reg(cpu_, regIX, start.ix);
    z80ex_set_reg(cpu_, regIY, start.iy);
    z80ex_set_reg(cpu_, regAF_, start.alternate[0]);
    z80ex_set_reg(cpu_, regBC_, start.alternate[1]);
    z80ex_set_reg(cpu_, regDE_, start.alternate[2]);
    z80ex_set_reg(cpu_, regHL_, start.alternate[3]);
    if (interrupt_every > 0) {
      z80ex_set_reg(cpu_, regIM, 1);
      z80ex_set_reg(cpu_, regIFF1, 1);
      z80ex_set_reg(cpu_, regIFF2, 1);
    }
    tstates_ = 0;
    int64_t steps = 0;
    while (tstates_ < limit) {
      const uint16_t pc = z80ex_get_reg(cpu_, regPC);
      const bool boundary = !z80ex_last_op_type(cpu_);
      if (stop == kHalt ? z80ex_doing_halt(cpu_) != 0 : pc == stop && boundary) return true;
      if (boundary && !watched_.empty() && watched_[pc]) arrivals_.push_back({pc, tstates_});
      tstates_ += z80ex_step(cpu_);
      if (interrupt_every > 0 && ++steps % interrupt_every == 0) tstates_ += z80ex_int(cpu_);
    }
    return false;
  }

  int64_t tstates() const { return tstates_; }
  uint16_t Get(Z80_REG_T reg) const { return z80ex_get_reg(cpu_, reg); }

 private:
  static Z80EX_BYTE Read(Z80EX_CONTEXT*, Z80EX_WORD address, int m1_state, void* self) {
    auto* machine = static_cast<Machine*>(self);
    if (!m1_state) machine->read_[address] = true;
    return machine->memory_[address];
  }
  static void Write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* self) {
    auto* machine = static_cast<Machine*>(self);
    machine->memory_[address] = value;
    machine->written_[address] = true;
  }
  static Z80EX_BYTE PortRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void OnPortWrite(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* self) {
    auto* machine = static_cast<Machine*>(self);
    machine->port_writes_.push_back({port, value, machine->tstates_});
  }
  static Z80EX_BYTE InterruptRead(Z80EX_CONTEXT*, void*) { return 0xFF; }

  Z80EX_CONTEXT* cpu_;
  std::vector<uint8_t> memory_;
  std::vector<bool> read_;  // read as data (not as an opcode)
  std::vector<bool> written_;
  std::vector<PortWrite> port_writes_;
  std::vector<bool> watched_;
  std::vector<Arrival> arrivals_;
  int64_t tstates_ = 0;
};

}  // namespace quillo::z80
