// A console device for tests: keys come from a script, output is recorded
// as a transcript (characters, CR LF per line end, 7 per bell), and the
// screen itself is read from the Console's own grid.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "platform/exit_status.h"
#include "platform/failure.h"

namespace quillo::testing {

class FakeConsoleDevice final : public ConsoleDevice {
 public:
  // Each entry is one key as PollKey delivers it ("a", "\r", "\x1b",
  // std::string("\0H", 2) for cursor up).
  explicit FakeConsoleDevice(std::vector<std::string> keys = {}, bool interactive = false)
      : keys_(keys.begin(), keys.end()), interactive_(interactive) {}

  void Draw(int, int, uint8_t code) override { transcript_.push_back(static_cast<char>(code)); }
  void LineEnd() override { transcript_ += "\r\n"; }
  void Scroll() override {}
  void Bell() override {
    transcript_.push_back('\a');
    ++bells_;
  }
  void Sync(int, int, bool, int, int) override {}
  std::string PollKey() override {
    // A few empty polls between keys, as a real keyboard gives.
    if (idle_polls_++ % 3 != 2) return "";
    if (keys_.empty()) KeysRanOut();
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  void AwaitKey(int) override {}
  bool Interactive() const override { return interactive_; }

  void AddKeys(const std::vector<std::string>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  const std::string& Transcript() const { return transcript_; }
  int Bells() const { return bells_; }
  size_t KeysLeft() const { return keys_.size(); }

 private:
  std::deque<std::string> keys_;
  bool interactive_;
  std::string transcript_;
  int bells_ = 0;
  int idle_polls_ = 0;
};

// Keys for each character of `text`, one key per byte.
inline std::vector<std::string> Keys(std::string_view text) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  return keys;
}

}  // namespace quillo::testing
