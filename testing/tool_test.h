// A test that runs a tool's body in a folder of its own, as if the tool had
// been started there, on a console with scripted keys.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/run.h"
#include "testing/fake_console.h"
#include "testing/temp_dir.h"

namespace quillo::testing {

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_dir_); }

  // The exit status of `body` run as the tool `module` with these keys; the
  // transcript stays for Transcript().
  int RunTool(std::string_view module, std::vector<std::string> keys, const std::function<void(Console&)>& body) {
    device_ = std::make_unique<FakeConsoleDevice>(std::move(keys));
    Console console(*device_);
    return RunOnConsole(console, module, body);
  }
  const std::string& Transcript() const { return device_->Transcript(); }

  ScopedTempDir dir_;
  std::filesystem::path old_dir_;
  std::unique_ptr<FakeConsoleDevice> device_;
};

}  // namespace quillo::testing
