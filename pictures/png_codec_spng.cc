// The PNG codec on libspng: pixels are decoded a row at a time as 16-bit
// RGBA (every colour type and depth, palette and tRNS transparency applied)
// and turned into ink at once, so only an interlaced picture is held whole,
// and then only as ink bits.
#include <spng.h>

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "pictures/ink.h"
#include "pictures/png_codec.h"

namespace quillo {
namespace {

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// Ancillary chunks are held in memory whole: none may ask for more than this.
constexpr size_t kChunkLimit = size_t{1} << 24;

// The stream's own failure (a read error, a full disk) travels past the C
// library as an exception_ptr and is thrown again once it has returned.
struct Stream {
  const PictureRead* read = nullptr;
  const PictureWrite* write = nullptr;
  std::exception_ptr failure;
};

int ReadFromStream(spng_ctx* /*ctx*/, void* user, void* destination, size_t length) {
  auto* stream = static_cast<Stream*>(user);
  try {
    auto* out = static_cast<char*>(destination);
    for (size_t got = 0; got < length;) {
      const size_t count = (*stream->read)(out + got, length - got);
      if (count == 0) return SPNG_IO_EOF;
      got += count;
    }
    return 0;
  } catch (...) {
    stream->failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

int WriteToStream(spng_ctx* /*ctx*/, void* user, void* source, size_t length) {
  auto* stream = static_cast<Stream*>(user);
  try {
    (*stream->write)(std::string_view(static_cast<const char*>(source), length));
    return 0;
  } catch (...) {
    stream->failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

// Ends the run for a libspng error: the stream's own failure, else what the
// file's fault is in words.
void Check(int result, const Stream& stream, std::string_view name) {
  if (result == 0) return;
  if (stream.failure) std::rethrow_exception(stream.failure);
  if (result == SPNG_IO_EOF) FailWithMessage("the PNG file is cut short", name);
  if (result == SPNG_ESIGNATURE) FailWithMessage("not a PNG file", name);
  FailWithMessage(std::string("damaged PNG file (") + spng_strerror(result) + ")", name);
}

Context NewContext(int flags) {
  Context context(spng_ctx_new(flags), spng_ctx_free);
  if (!context) Fail(Failure::kOutOfMemory, kOpMemory);
  return context;
}

// The count a sheet's text chunk records. Reading it reads the chunks up to
// the image data, so a file that ends or is damaged there fails here.
std::optional<uint64_t> RecordedTileCount(spng_ctx* context, const Stream& stream, std::string_view name) {
  uint32_t count = 0;
  const int result = spng_get_text(context, nullptr, &count);
  if (result == SPNG_ECHUNKAVAIL) return std::nullopt;
  Check(result, stream, name);
  std::vector<spng_text> texts(count);
  Check(spng_get_text(context, texts.data(), &count), stream, name);
  for (const spng_text& text : texts) {
    if (kTileCountKeyword != text.keyword) continue;
    return TileCountOfText(std::string_view(text.text, text.length));
  }
  return std::nullopt;
}

// Where each of the seven interlace passes puts its pixels in a row.
struct PassColumns {
  uint32_t first;
  uint32_t step;
};
constexpr std::array<PassColumns, 7> kPassColumns{{{0, 8}, {4, 8}, {0, 4}, {2, 4}, {0, 2}, {1, 2}, {0, 1}}};

}  // namespace

void DecodePng(const PictureRead& read, std::string_view name, bool invert,
               const std::function<void(const PngSize&)>& on_size,
               const std::function<void(std::span<const uint8_t> ink_row)>& on_row) {
  Context context = NewContext(0);
  Stream stream;
  stream.read = &read;
  spng_ctx* png = context.get();
  Check(spng_set_png_stream(png, ReadFromStream, &stream), stream, name);
  Check(spng_set_chunk_limits(png, kChunkLimit, kChunkLimit), stream, name);
  spng_ihdr header{};
  Check(spng_get_ihdr(png, &header), stream, name);
  on_size(PngSize{header.width, header.height, RecordedTileCount(png, stream, name)});

  const size_t row_bytes = header.width / 8;
  std::vector<uint16_t> pixels(size_t{header.width} * 4);
  std::vector<uint8_t> ink(row_bytes);
  Check(spng_decode_image(png, nullptr, 0, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE),
        stream, name);
  const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
  // Rows of an interlaced picture arrive in seven passes, each filling some
  // columns of some rows: the whole picture's ink is gathered first.
  std::vector<uint8_t> picture(interlaced ? row_bytes * header.height : 0);
  for (;;) {
    spng_row_info row{};
    Check(spng_get_row_info(png, &row), stream, name);
    const int result = spng_decode_row(png, pixels.data(), pixels.size() * sizeof(uint16_t));
    if (result != 0 && result != SPNG_EOI) Check(result, stream, name);
    InkRow(pixels, invert, ink);
    if (!interlaced) {
      on_row(ink);
    } else {
      uint8_t* target = picture.data() + size_t{row.row_num} * row_bytes;
      const PassColumns pass = kPassColumns.at(static_cast<size_t>(row.pass));
      for (uint32_t x = pass.first; x < header.width; x += pass.step) {
        const auto bit = static_cast<uint8_t>(0x80U >> (x % 8));
        target[x / 8] = static_cast<uint8_t>((target[x / 8] & ~bit) | (ink[x / 8] & bit));
      }
    }
    if (result == SPNG_EOI) break;
  }
  // The chunks after the image data, so that a file cut short there is
  // reported too.
  Check(spng_decode_chunks(png), stream, name);
  for (uint32_t y = 0; interlaced && y < header.height; ++y)
    on_row(std::span<const uint8_t>(picture.data() + size_t{y} * row_bytes, row_bytes));
}

void EncodePng(const PictureWrite& write, const PngSize& size,
               const std::function<void(uint32_t y, std::span<uint8_t> row)>& draw_row) {
  Context context = NewContext(SPNG_CTX_ENCODER);
  Stream stream;
  stream.write = &write;
  spng_ctx* png = context.get();
  constexpr std::string_view kName;  // an encoding error is ours, not a file's
  Check(spng_set_png_stream(png, WriteToStream, &stream), stream, kName);
  spng_ihdr header{.width = size.width,
                   .height = size.height,
                   .bit_depth = 1,
                   .color_type = SPNG_COLOR_TYPE_GRAYSCALE,
                   .compression_method = 0,
                   .filter_method = 0,
                   .interlace_method = SPNG_INTERLACE_NONE};
  Check(spng_set_ihdr(png, &header), stream, kName);
  std::string count;
  spng_text text{};
  if (size.tile_count) {
    count = std::to_string(*size.tile_count);
    std::memcpy(text.keyword, kTileCountKeyword.data(), kTileCountKeyword.size());
    text.type = SPNG_TEXT;
    text.length = count.size();
    text.text = count.data();
    Check(spng_set_text(png, &text, 1), stream, kName);
  }
  Check(spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE),
        stream, kName);
  std::vector<uint8_t> row((size.width + 7) / 8);
  for (uint32_t y = 0; y < size.height; ++y) {
    draw_row(y, row);
    const int result = spng_encode_row(png, row.data(), row.size());
    if (result != SPNG_EOI) Check(result, stream, kName);
  }
}

}  // namespace quillo
