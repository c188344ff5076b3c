// An example folder built by its Makefile as a user builds it: copied into
// a folder of its own, then `make -C` there with the source tree as ROOT and
// the built tools named (VARIABLE, path). Neither make nor the tools take a
// name with a space in it, so the tree and the tools are reached through
// links without one, wherever they lie.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/process_runner.h"
#include "testing/temp_dir.h"

namespace quillo::z80 {

struct ExampleBuild {
  ExampleBuild(const std::string& name, const std::vector<std::pair<std::string, std::string>>& tools)
      : folder(dir.path() / name) {
    std::filesystem::copy(std::filesystem::path(QUILLO_SOURCE_DIR) / "examples" / name, folder);
    const std::filesystem::path root = dir.path() / "root";
    std::filesystem::create_directory_symlink(QUILLO_SOURCE_DIR, root);
    std::vector<std::string> args = {"-C", folder.string(), "ROOT=" + root.string()};
    for (const auto& [variable, path] : tools) {
      const std::filesystem::path link = dir.path() / ("tool-" + variable);
      std::filesystem::create_symlink(path, link);
      args.push_back(variable + "=" + link.string());
    }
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
