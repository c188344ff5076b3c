// The tile index (tiles/tile_format.h): built for a packed stream, and an
// index read back held against its stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// True for the spacings an index can have: 1, 2, 4, ..., 128 tiles.
bool IsIndexSpacing(int64_t spacing);

// Where each of the first `tile_count` tiles' codes starts in `stream`,
// and where the last ends: tile_count + 1 bit offsets. Fails when the
// stream ends inside one of the codes.
std::vector<int64_t> TileCodeStarts(std::span<const uint8_t> stream, int64_t tile_count,
                                    std::string_view file = {});

// The index of the first `tile_count` tiles of `stream`, an entry every
// `spacing` tiles (IsIndexSpacing). Fails with a message naming the most
// tiles of this stream an index can reach when their codes end past bit
// 65,535; `file` names the input in failures.
std::vector<uint8_t> BuildTileIndex(std::span<const uint8_t> stream, int64_t tile_count, int64_t spacing,
                                    std::string_view file = {});

// What is wrong with `index` as the index of the first `tile_count` tiles
// of `stream`: its first wrong byte or entry in words, or none when it is
// right.
std::optional<std::string> TileIndexFault(std::span<const uint8_t> stream, int64_t tile_count,
                                          std::span<const uint8_t> index);

}  // namespace quillo
