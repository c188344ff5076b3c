// Writes a TI-83 Plus program file (.8xp), as a computer sends it to the
// calculator, around the bytes of a program.
//
//   make_8xp OUT.8xp NAME PROGRAM.bin
//
// NAME is the program's name on the calculator (up to 8 capital letters
// and digits, the first a letter); PROGRAM.bin is what the program holds,
// for an assembly program the tokens BBh 6Dh and then the code.
//
// The file is a 55-byte header, the data, and a checksum. The header is the
// signature "**TI83F*", 1Ah 0Ah 00h, a comment of 42 bytes padded with 00h,
// and the data's length (2 bytes, low first, as every number here). The
// data is the variable's entry: the length of its header (0Dh 00h), the
// variable's length, its type (05h a program), its name in 8 bytes padded
// with 00h, a version (00h) and a flag (00h: in RAM, not archived), the
// variable's length once more, and the variable: the program's length in
// 2 bytes and its bytes. The checksum is the low 16 bits of the sum of the
// data's bytes.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kSignature[] = "**TI83F*";
constexpr uint8_t kSignatureEnd[] = {0x1A, 0x0A, 0x00};
constexpr char kComment[] = "Tiles unpacked by DecodeTiles";
constexpr size_t kCommentBytes = 42, kNameBytes = 8;
constexpr uint8_t kEntryHeaderLength = 0x0D, kProgramType = 0x05;
constexpr size_t kMaxProgram = 0xFFFF - 2 - 17;  // the data's length must fit its word

void Word(Bytes& out, size_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > kNameBytes || !std::isupper(static_cast<unsigned char>(name[0])))
    return false;
  for (const char c : name)
    if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}

Bytes File(const std::string& name, const Bytes& program) {
  Bytes variable;
  Word(variable, program.size());
  variable.insert(variable.end(), program.begin(), program.end());

  Bytes data = {kEntryHeaderLength, 0};
  Word(data, variable.size());
  data.push_back(kProgramType);
  for (size_t i = 0; i < kNameBytes; ++i) data.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  data.push_back(0);  // version
  data.push_back(0);  // flag: in RAM
  Word(data, variable.size());
  data.insert(data.end(), variable.begin(), variable.end());

  Bytes file(kSignature, kSignature + 8);
  file.insert(file.end(), std::begin(kSignatureEnd), std::end(kSignatureEnd));
  for (size_t i = 0; i < kCommentBytes; ++i)
    file.push_back(i < sizeof kComment - 1 ? static_cast<uint8_t>(kComment[i]) : 0);
  Word(file, data.size());
  file.insert(file.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const uint8_t byte : data) sum += byte;
  Word(file, sum & 0xFFFF);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_8xp OUT.8xp NAME PROGRAM.bin\n";
    return 2;
  }
  const std::string name = argv[2];
  if (!ValidName(name)) {
    std::cerr << "make_8xp: " << name
              << ": a program's name is 1 to 8 capital letters and digits, a letter first\n";
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  const Bytes program(std::istreambuf_iterator<char>(in), {});
  if (program.empty() || program.size() > kMaxProgram) {
    std::cerr << "make_8xp: " << argv[3] << ": no program, or more than " << kMaxProgram << " bytes\n";
    return 1;
  }
  const Bytes file = File(name, program);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::cerr << "make_8xp: " << argv[1] << ": could not be written\n";
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
