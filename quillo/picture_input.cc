#include "quillo/picture_input.h"

#include "common/failure.h"
#include "quillo/picture_output.h"
#include "quillo/tile_input.h"

namespace quillo {

bool IsPngSignature(std::string_view start) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  return start.starts_with(kSignature);
}

int64_t ReadPictureTiles(InputCursor&, std::string_view name, const Options&, const OnTiles&) {
  FailWithMessage("a PNG picture; this build reads no pictures yet", name);
}

void WritePicture(const Options&, std::span<const uint8_t>, const WriteBytes&) {
  FailWithMessage("this build draws no pictures yet", "");
}

}  // namespace quillo
