// How bytes travel between the parts of the tools, whatever holds them (a
// file, standard input, a pipe, memory): the one set of types the scan, the
// line reader, the pictures, quillo and the writers take them through, and
// the one place where bytes are seen as text and text as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace quillo {

// Fills `buffer` with the next bytes of an input, at most `size`; 0 only
// at its end.
using ReadBytes = std::function<size_t(uint8_t* buffer, size_t size)>;

// Fills `buffer` with the `size` bytes of an input from `offset` on, fewer
// only where the input ends. Several threads may call it at once.
using ReadBytesAt = std::function<size_t(uint8_t* buffer, size_t size, uint64_t offset)>;

// Takes the next bytes of an output, in order.
using WriteBytes = std::function<void(std::string_view bytes)>;

// Text is bytes, one a character, and bytes can be looked at as text: the
// same memory either way.
inline std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
// A buffer of text, to be filled with bytes.
inline uint8_t* AsByteBuffer(char* text) { return reinterpret_cast<uint8_t*>(text); }

}  // namespace quillo
