// Keys from a pipe or a file, on every system: each byte is a key, and CR,
// LF and CR LF are each one Enter (CR), so that a script's line ends of any
// kind answer one question each.
#pragma once

#include <cstdint>
#include <optional>

namespace quillo {

class KeyStream {
 public:
  // The key that the next byte of the stream is; none for the LF of a
  // CR LF, whose CR was the Enter already.
  std::optional<char> Key(uint8_t byte) {
    const bool after_cr = after_cr_;
    after_cr_ = byte == '\r';
    if (byte != '\n') return static_cast<char>(byte);
    if (after_cr) return std::nullopt;
    return '\r';
  }

 private:
  bool after_cr_ = false;
};

}  // namespace quillo
