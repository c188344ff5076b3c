// Writes a benchmark input to standard output:
//   make_input dense  BYTES [SEED]     tile source as TALVEN writes it
//   make_input sparse BYTES [SEED]     assembler text with few tiles
//   make_input binary BYTES [SEED]     binary tiles, eight bytes each
//   make_input repeat BYTES FILE...    the files, concatenated and repeated
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/tile_inputs.h"

namespace {

int Usage() {
  std::fputs("usage: make_input dense|sparse|binary BYTES [SEED]\n       make_input repeat BYTES FILE...\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillo::bench;
  if (argc < 3) return Usage();
  const std::string_view kind = argv[1];
  const uint64_t size = std::strtoull(argv[2], nullptr, 10);
  const uint64_t seed = argc > 3 && kind != "repeat" ? std::strtoull(argv[3], nullptr, 10) : 1;
  bool ok = true;
  const Sink sink = [&](std::string_view block) {
    ok = ok && std::fwrite(block.data(), 1, block.size(), stdout) == block.size();
  };
  if (kind == "dense") {
    WriteDenseSource(size, seed, sink);
  } else if (kind == "sparse") {
    WriteSparseSource(size, seed, sink);
  } else if (kind == "binary") {
    WriteBinaryTiles(size, seed, sink);
  } else if (kind == "repeat" && argc > 3) {
    std::string text;
    for (int i = 3; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "make_input: cannot read %s\n", argv[i]);
        return 1;
      }
      text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    WriteRepeated(text, size, sink);
  } else {
    return Usage();
  }
  if (std::fflush(stdout) != 0 || !ok) {
    std::perror("make_input");
    return 1;
  }
  return 0;
}
