// Arbitrary bytes as a text form quillo reads (a packed source or a tile
// source, with the marks, colours and map that --colour and --unique
// write), run through pack, bin and png as the command runs them, with
// --colour zx, msx or none and with or without --unique: a run never
// crashes, and ends either done or through a failure that says what.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "quillo/options.h"
#include "quillo/quillo_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo;
  // The input's length picks the verb and the options, so that every pair
  // meets every input shape.
  Options options;
  options.input = "fuzz.z80";
  options.output = "-";
  constexpr Verb kVerbs[] = {Verb::kPack, Verb::kBin, Verb::kPng, Verb::kSource};
  options.verb = kVerbs[size % 4];
  if (size / 4 % 3 != 0)
    options.colour = size / 4 % 3 == 1 ? ColourMachine::kZxSpectrum : ColourMachine::kMsx;
  options.unique = size / 12 % 2 != 0 && options.verb != Verb::kBin;
  InputBytes input;
  input.name = options.input;
  input.length = size;
  input.read_at = [&](uint8_t* buffer, size_t wanted, uint64_t offset) {
    const size_t at = static_cast<size_t>(std::min<uint64_t>(offset, size));
    const size_t count = std::min(wanted, size - at);
    std::memcpy(buffer, data + at, count);
    return count;
  };
  uint64_t written = 0;
  const std::vector<WriteBytes> outputs(OutputNames(options).size(),
                                        [&](std::string_view bytes) { written += bytes.size(); });
  RunSummary summary;
  try {
    RunVerb(options, input, outputs, summary);
  } catch (const RunFailure& failure) {
    if (failure.failure == Failure::kBadInput && failure.message.empty()) std::abort();
  }
  return 0;
}
