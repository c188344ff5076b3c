// Arbitrary keys into the file-name field, on the screen model, from any row
// of the text window and with any default name: never a failure, never a
// cursor or a character off the screen, and the name given back is the
// default or one to eight characters of code 33 or above, no ".", and
// ".Z80".
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console.h"
#include "compressor/file_name_prompt.h"
#include "platform/failure.h"

namespace {

using namespace quillo;

constexpr size_t kMostKeys = 128;

void Check(bool holds) {
  if (!holds) std::abort();
}

bool OnScreen(int row, int column) {
  return row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
}

// Keys from the input; a byte 0 and the byte after it make a key without a
// code (code 0, scan code). Checks every place the console asks it to use.
class KeyDevice final : public ConsoleDevice {
 public:
  explicit KeyDevice(std::string_view keys) : keys_(keys) {}
  void Watch(const Console* console) { console_ = console; }

  void Draw(int row, int column, uint8_t) override { Check(OnScreen(row, column)); }
  void LineEnd() override {}
  void Scroll() override {}
  void Bell() override {}
  void Sync(int row, int column, bool, int start, int stop) override {
    Check(OnScreen(row, column));
    Check(start >= 0 && start <= 31 && stop >= 0 && stop <= 31);
  }
  std::string PollKey() override {
    Check(OnScreen(console_->CursorRow(), console_->CursorColumn()));
    if (keys_.empty()) throw RunEnd{1};
    size_t length = keys_[0] == '\0' && keys_.size() > 1 ? 2 : 1;
    std::string key(keys_.substr(0, length));
    keys_.remove_prefix(length);
    return key;
  }
  void AwaitKey(int) override {}
  bool Interactive() const override { return false; }

 private:
  std::string_view keys_;
  const Console* console_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int start_row = 1 + data[0] % kWindowRows;
  const std::string_view prompt = data[1] & 1 ? "Output File:" : "Input File:";
  // Defaults from the command line may fill the screen and more.
  const size_t default_length = std::min<size_t>((data[2] | data[3] << 8) % 4096, size - 4);
  const std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::string default_name(rest.substr(0, default_length));
  // Every state of the field (eight characters typed, the abort question,
  // a window scrolled by it more than once) is a few dozen keys away; a
  // longer run of keys only repeats them and made inputs ten times slower.
  const std::string_view keys = rest.substr(default_length, kMostKeys);

  KeyDevice device(keys);
  Console console(device);
  device.Watch(&console);
  console.MoveCursor(start_row, 1);
  std::string name;
  try {
    name = PromptFileName(console, prompt, "Z80", default_name);
  } catch (const RunEnd&) {
    return 0;  // the keys ran out, or the abort was confirmed
  } catch (const RunFailure&) {
    std::abort();  // the field asked the console for something it refuses
  }
  Check(OnScreen(console.CursorRow(), console.CursorColumn()));
  Check(!console.CursorVisible());
  if (name == default_name) return 0;
  Check(name.size() >= 5 && name.size() <= 12 && name.ends_with(".Z80"));
  const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
  for (char c : stem) Check(static_cast<unsigned char>(c) >= 33 && c != '.');
  return 0;
}
