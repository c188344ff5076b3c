#include "decoder/line_reader.h"

#include <algorithm>
#include <cstring>

#include "common/bits.h"
#include "tiles/tile_text.h"

namespace quillo {
namespace {

// A data line with its line end, as the fast path takes it at `text` (16
// bytes readable): its length (16 with CR LF, 15 with LF alone) and its byte
// into `byte`, or 0 when none starts there. Three loads and a multiply:
// each "0"/"1" digit's low bit lands in the top byte, the first highest.
size_t DataLineAt(const char* text, uint8_t& byte) {
  constexpr uint64_t kHeadWord = [] {
    uint64_t word = 0;
    for (size_t i = 0; i < kDataLineHead.size(); ++i) {
      word |= uint64_t{static_cast<uint8_t>(kDataLineHead[i])} << (8 * i);
    }
    return word;
  }();
  constexpr uint64_t kHeadMask = (uint64_t{1} << (8 * kDataLineHead.size())) - 1;
  uint64_t head, digits;
  std::memcpy(&head, text, sizeof head);
  std::memcpy(&digits, text + kDataLineHead.size(), sizeof digits);
  head = LittleEndian64(head);
  digits = LittleEndian64(digits);
  if ((head & kHeadMask) != kHeadWord || (digits & 0xFEFEFEFEFEFEFEFEull) != 0x3030303030303030ull) return 0;
  byte = static_cast<uint8_t>(((digits & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
  if (text[kDataLineLength] == '\r' && text[kDataLineLength + 1] == '\n') return kDataLineLength + 2;
  return text[kDataLineLength] == '\n' ? kDataLineLength + 1 : 0;
}

}  // namespace

std::optional<std::string_view> LineReader::Next(size_t longest) {
  carry_.clear();
  bool any = false;
  too_long_ = false;
  unended_ = false;
  // Up to `longest` characters and a CR; one byte past that without a line
  // feed shows the line is too long, whatever follows (/dev/zero, say).
  const size_t most = std::min(longest, kLongestLine) + 1;
  while (true) {
    if (position_ == end_) {
      if (!at_end_) {
        end_ = read_(AsByteBuffer(block_.data()), block_.size());
        position_ = 0;
        at_end_ = end_ == 0;
      }
      if (at_end_) break;
    }
    const char* start = block_.data() + position_;
    const size_t size = std::min(end_ - position_, most + 1 - carry_.size());
    const char* line_feed = static_cast<const char*>(std::memchr(start, '\n', size));
    const size_t length = line_feed ? static_cast<size_t>(line_feed - start) : size;
    position_ += line_feed ? length + 1 : length;
    any = true;
    if (line_feed && carry_.empty()) {
      // The usual case: the whole line lies in the block.
      ++line_number_;
      std::string_view line(start, length);
      if (line.ends_with('\r')) line.remove_suffix(1);
      return line;
    }
    carry_.append(start, length);
    if (line_feed) break;
    if (carry_.size() > most) {
      too_long_ = true;
      break;
    }
  }
  if (!any) return std::nullopt;
  unended_ = at_end_ && !too_long_;
  ++line_number_;
  std::string_view line(carry_);
  if (!too_long_ && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

size_t LineReader::TakeDataLines(uint8_t* bytes, size_t most) {
  constexpr size_t kLookedAt = kDataLineLength + 2;
  const char* const block = block_.data();
  const size_t end = end_;  // held: the stores to `bytes` could alias it
  size_t position = position_;
  size_t count = 0;
  while (count < most && end - position >= kLookedAt) {
    const size_t length = DataLineAt(block + position, bytes[count]);
    if (length == 0) break;
    position += length;
    ++count;
  }
  position_ = position;
  line_number_ += static_cast<int64_t>(count);
  return count;
}

}  // namespace quillo
