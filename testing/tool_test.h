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

  // The exit status of `body` run as the tool `module` with these keys (at
  // a terminal when `interactive`); the transcript and the questions the
  // keys ran out at stay for Transcript() and RanOutAt().
  int RunTool(std::string_view module, std::vector<std::string> keys,
              const std::function<void(Console&)>& body, bool interactive = false) {
    device_ = std::make_unique<FakeConsoleDevice>(std::move(keys), interactive);
    Console console(*device_);
    ran_out_at_.clear();
    return RunOnConsole(console, module, body, {},
                        [&](std::string_view question) { ran_out_at_.emplace_back(question); });
  }
  const std::string& Transcript() const { return device_->Transcript(); }
  const std::vector<std::string>& RanOutAt() const { return ran_out_at_; }

  ScopedTempDir dir_;
  std::filesystem::path old_dir_;
  std::unique_ptr<FakeConsoleDevice> device_;
  std::vector<std::string> ran_out_at_;
};

}  // namespace quillo::testing
