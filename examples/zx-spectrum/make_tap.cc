// Writes a Spectrum tape file (.tap) that loads and runs a machine code
// program: a BASIC loader that starts itself, then the code.
//
//   make_tap OUT.tap NAME ORIGIN CODE.bin
//
// The loader is the one line
//   10 CLEAR ORIGIN-1: LOAD "" CODE : CLS : RANDOMIZE USR ORIGIN
// so BASIC keeps below the code, and the code, loaded at ORIGIN, is called
// with a clear screen; when it returns, BASIC reports 0 OK.
//
// A .tap file is the tape's blocks one after the other, each as its length
// (2 bytes, low first) and then what the ROM's loader reads: a flag byte
// (00h a header, FFh data), the bytes, and a check byte, the XOR of the flag
// and every byte. A header's 17 bytes are the type (0 a BASIC program, 3
// bytes), the name in 10 characters padded with spaces, the length of the
// data block's bytes, and two words: for a program the line it starts at
// and the length without its variables; for bytes the address they load at,
// and 32768.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kHeaderFlag = 0x00, kDataFlag = 0xFF;
constexpr uint8_t kProgram = 0, kCode = 3;
// The tokens of the loader's keywords, as the ROM stores a BASIC line.
constexpr uint8_t kClear = 0xFD, kLoad = 0xEF, kCodeToken = 0xAF, kCls = 0xFB, kRandomize = 0xF9, kUsr = 0xC0;
constexpr uint8_t kNumberMark = 0x0E, kEndOfLine = 0x0D;

void Word(Bytes& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

// A number in a BASIC line: its digits as typed, then the value the ROM
// reads, in the five-byte form it keeps whole numbers below 65536 in.
void Number(Bytes& out, unsigned value) {
  for (const char digit : std::to_string(value)) out.push_back(static_cast<uint8_t>(digit));
  out.push_back(kNumberMark);
  out.push_back(0);
  out.push_back(0);  // positive
  Word(out, value);
  out.push_back(0);
}

Bytes Loader(unsigned origin) {
  Bytes text = {kClear};
  Number(text, origin - 1);
  text.insert(text.end(), {':', kLoad, '"', '"', kCodeToken, ':', kCls, ':', kRandomize, kUsr});
  Number(text, origin);
  text.push_back(kEndOfLine);
  Bytes line = {0, 10};  // the line number, high byte first
  Word(line, static_cast<unsigned>(text.size()));
  line.insert(line.end(), text.begin(), text.end());
  return line;
}

void Block(Bytes& tape, uint8_t flag, const Bytes& bytes) {
  Word(tape, static_cast<unsigned>(bytes.size() + 2));
  tape.push_back(flag);
  uint8_t check = flag;
  for (const uint8_t byte : bytes) {
    tape.push_back(byte);
    check ^= byte;
  }
  tape.push_back(check);
}

Bytes Header(uint8_t type, const std::string& name, size_t length, unsigned first, unsigned second) {
  Bytes header = {type};
  for (size_t i = 0; i < 10; ++i) header.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : ' ');
  Word(header, static_cast<unsigned>(length));
  Word(header, first);
  Word(header, second);
  return header;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: make_tap OUT.tap NAME ORIGIN CODE.bin\n";
    return 2;
  }
  const std::string name = argv[2];
  const unsigned long origin = std::stoul(argv[3], nullptr, 0);
  std::ifstream in(argv[4], std::ios::binary);
  const Bytes code(std::istreambuf_iterator<char>(in), {});
  if (code.empty() || origin < 0x5D00 || origin + code.size() > 0x10000) {
    std::cerr << "make_tap: " << argv[4] << ": no code, or it does not fit from " << argv[3] << " on\n";
    return 1;
  }
  const Bytes loader = Loader(static_cast<unsigned>(origin));
  Bytes tape;
  Block(tape, kHeaderFlag, Header(kProgram, name, loader.size(), 10, static_cast<unsigned>(loader.size())));
  Block(tape, kDataFlag, loader);
  Block(tape, kHeaderFlag, Header(kCode, name, code.size(), static_cast<unsigned>(origin), 32768));
  Block(tape, kDataFlag, code);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(tape.data()), static_cast<std::streamsize>(tape.size()));
  out.close();
  if (!out) {
    std::cerr << "make_tap: " << argv[1] << ": could not be written\n";
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
