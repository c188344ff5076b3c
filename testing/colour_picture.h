// A picture read as quillo reads one in a machine's colours: each pixel's
// colour number, for tests that hold what a program or a file draws to the
// picture it came from. Links pictures and picture_colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "pictures/colour_rows.h"
#include "pictures/png_codec.h"
#include "testing/temp_dir.h"
#include "tiles/tile_colour.h"

namespace quillo::testing {

struct ColourPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> colours;  // width x height, row by row
  uint8_t At(uint32_t x, uint32_t y) const { return colours[size_t{y} * width + x]; }
};

// The PNG file at `path`, or a picture of no pixels where a row does not
// convert.
inline ColourPicture ReadColourPicture(const std::string& path, ColourMachine machine) {
  const std::string bytes = ReadFile(path);
  ColourPicture picture;
  std::optional<ColourRows> rows;
  bool converted = true;
  DecodePng(
      [&bytes, offset = size_t{0}](uint8_t* buffer, size_t size) mutable {
        const size_t count = std::min(size, bytes.size() - offset);
        std::copy_n(AsBytes(bytes).data() + offset, count, buffer);
        offset += count;
        return count;
      },
      path,
      [&](const PngSize& size) {
        picture.width = size.width;
        picture.height = size.height;
        picture.colours.resize(size_t{size.width} * size.height);
      },
      [&](const PixelFormat& format, const PixelRow& row) {
        if (!rows) rows.emplace(format, machine);
        std::vector<uint8_t> colours(row.pixels);
        converted = converted && rows->Convert(row, colours);
        for (uint32_t i = 0; i < row.pixels; ++i)
          picture.colours[size_t{row.y} * picture.width + row.first_x + size_t{i} * row.x_step] = colours[i];
      });
  if (!converted) return {};
  return picture;
}

}  // namespace quillo::testing
