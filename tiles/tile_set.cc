#include "tiles/tile_set.h"

#include <algorithm>

namespace quillo {

void TileBlocks::Add(std::span<const uint8_t> records) {
  const uint64_t count = records.size() / record_bytes_;
  for (uint64_t done = 0; done < count;) {
    if (count_ % kBlockRecords == 0) blocks_.emplace_back().reserve(kBlockRecords * record_bytes_);
    const uint64_t take = std::min(count - done, kBlockRecords - count_ % kBlockRecords);
    const auto from = records.begin() + static_cast<ptrdiff_t>(done * record_bytes_);
    blocks_.back().insert(blocks_.back().end(), from, from + static_cast<ptrdiff_t>(take * record_bytes_));
    done += take;
    count_ += take;
  }
}

}  // namespace quillo
