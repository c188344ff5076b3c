// An example folder built by its Makefile as a user builds it: copied into
// a folder of its own, then `make -C` there with the source tree as ROOT and
// the built tools named. Kept for the test program's whole run, as each
// example is built once for all its tests.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo::z80 {

struct ExampleBuild {
  explicit ExampleBuild(const std::string& name, std::vector<std::string> make_args = {})
      : folder(dir.path() / name) {
    std::filesystem::copy(std::filesystem::path(QUILLO_SOURCE_DIR) / "examples" / name, folder);
    std::vector<std::string> args = {"-C", folder.string(), std::string("ROOT=") + QUILLO_SOURCE_DIR};
    args.insert(args.end(), make_args.begin(), make_args.end());
    const testing::Result make = testing::RunProcess({.program = "make", .args = args});
    status = make.status;
    log = make.output + make.errors;
  }
  std::filesystem::path Out(const std::string& file) const { return folder / "out" / file; }

  testing::ScopedTempDir dir;
  std::filesystem::path folder;
  int status = -1;
  std::string log;
};

// "ADDRESS TYPE NAME" lines, as nm writes them and the Makefiles make them.
inline std::map<std::string, uint16_t> Symbols(const std::string& text) {
  std::map<std::string, uint16_t> symbols;
  std::istringstream lines(text);
  std::string address, type, name;
  while (lines >> address >> type >> name)
    symbols[name] = static_cast<uint16_t>(std::stoul(address, nullptr, 16));
  return symbols;
}

}  // namespace quillo::z80
