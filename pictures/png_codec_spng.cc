// The PNG codec on libspng: rows are decoded one at a time as the file
// stores them (an interlaced picture's a pass at a time), so that no row is
// widened, and handed on at once.
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pictures/png_codec.h"
#include "platform/failure.h"

namespace quillo {
namespace {

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// Ancillary chunks are held in memory whole: none may ask for more than this.
constexpr size_t kChunkLimit = size_t{1} << 24;

// The stream's own failure (a read error, a full disk) travels past the C
// library as an exception_ptr and is thrown again once it has returned.
// The header's first bytes are kept, for a size past the limits that
// libspng refuses before it says what the size is.
struct Stream {
  const ReadBytes* read = nullptr;
  const WriteBytes* write = nullptr;
  std::exception_ptr failure;
  bool cut_short = false;  // libspng asked for bytes past the end
  std::array<uint8_t, 24> start{};
  size_t start_filled = 0;
};

// libspng's memory, and zlib's through it: a request refused is remembered,
// so that the failure it leads to, whatever libspng calls it, is told as
// what it is.
thread_local bool allocation_refused = false;

void* Allocate(size_t size) {
  void* memory = std::malloc(size);
  if (memory == nullptr && size != 0) allocation_refused = true;
  return memory;
}
void* Reallocate(void* memory, size_t size) {
  void* moved = std::realloc(memory, size);
  if (moved == nullptr && size != 0) allocation_refused = true;
  return moved;
}
void* AllocateZeroed(size_t count, size_t size) {
  void* memory = std::calloc(count, size);
  if (memory == nullptr && count != 0 && size != 0) allocation_refused = true;
  return memory;
}
void Free(void* memory) { std::free(memory); }

int ReadFromStream(spng_ctx* /*ctx*/, void* user, void* destination, size_t length) {
  auto* stream = static_cast<Stream*>(user);
  try {
    auto* out = static_cast<uint8_t*>(destination);
    for (size_t got = 0; got < length;) {
      const size_t count = (*stream->read)(out + got, length - got);
      if (count == 0) {
        stream->cut_short = true;
        return SPNG_IO_EOF;
      }
      got += count;
    }
    const size_t keep = std::min(length, stream->start.size() - stream->start_filled);
    std::memcpy(stream->start.data() + stream->start_filled, out, keep);
    stream->start_filled += keep;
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
  if (allocation_refused) Fail(Failure::kOutOfMemory, kOpMemory);
  if (result == SPNG_IO_EOF) FailWithMessage("the PNG file is cut short", name);
  if (result == SPNG_ESIGNATURE) FailWithMessage("not a PNG file", name);
  FailWithMessage(std::string("damaged PNG file (") + spng_strerror(result) + ")", name);
}

Context NewContext(int flags) {
  allocation_refused = false;
  spng_alloc functions{Allocate, Reallocate, AllocateZeroed, Free};
  Context context(spng_ctx_new2(&functions, flags), spng_ctx_free);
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
  // Only a plain text chunk, the one kind both systems read.
  for (const spng_text& text : texts) {
    if (text.type != SPNG_TEXT || kTileCountKeyword != text.keyword) continue;
    return TileCountOfText(std::string_view(text.text, text.length), name);
  }
  return std::nullopt;
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

// The header, or for one past the limits the size it states, which
// `on_size` refuses.
spng_ihdr ReadHeader(spng_ctx* png, const Stream& stream, std::string_view name,
                     const std::function<void(const PngSize&)>& on_size) {
  spng_ihdr header{};
  const int result = spng_get_ihdr(png, &header);
  if ((result == SPNG_EUSER_WIDTH || result == SPNG_EUSER_HEIGHT) && stream.start_filled >= 24)
    on_size(PngSize{BigEndian32(&stream.start[16]), BigEndian32(&stream.start[20]), std::nullopt, false});
  Check(result, stream, name);
  return header;
}

// The pixels' format, with the palette and the transparency libspng kept.
PixelFormat FormatOf(spng_ctx* png, const spng_ihdr& header, const Stream& stream, std::string_view name) {
  PixelFormat format;
  format.colour = static_cast<ColourType>(header.color_type);
  format.depth = header.bit_depth;
  spng_trns trns{};
  const int trns_result = spng_get_trns(png, &trns);
  if (trns_result != SPNG_ECHUNKAVAIL) Check(trns_result, stream, name);
  const bool transparency = trns_result == 0;
  if (format.colour == ColourType::kPalette) {
    spng_plte plte{};
    Check(spng_get_plte(png, &plte), stream, name);
    format.palette.resize(plte.n_entries);
    for (uint32_t i = 0; i < plte.n_entries; ++i) {
      const bool alpha = transparency && i < trns.n_type3_entries;
      format.palette[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue,
                           alpha ? trns.type3_alpha[i] : uint8_t{255}};
    }
  } else if (transparency && format.colour == ColourType::kGrey) {
    format.transparent = {trns.gray, 0, 0};
  } else if (transparency && format.colour == ColourType::kRgb) {
    // 8-bit samples meet the low byte of each value, as libspng compares them.
    const uint16_t mask = format.depth == 16 ? 0xFFFF : 0xFF;
    format.transparent = {static_cast<uint16_t>(trns.red & mask), static_cast<uint16_t>(trns.green & mask),
                          static_cast<uint16_t>(trns.blue & mask)};
  }
  return format;
}

// Where each of the seven interlace passes puts its pixels in a row.
struct PassColumns {
  uint32_t first;
  uint32_t step;
};
constexpr std::array<PassColumns, 7> kPassColumns{{{0, 8}, {4, 8}, {0, 4}, {2, 4}, {0, 2}, {1, 2}, {0, 1}}};

// The palette of a 4-bit picture, with the transparency of the colours that
// are clear.
void SetPalette(spng_ctx* png, const MachinePalette& palette, const Stream& stream) {
  spng_plte plte{};
  spng_trns trns{};
  plte.n_entries = static_cast<uint32_t>(palette.size());
  for (size_t i = 0; i < palette.size(); ++i) {
    plte.entries[i] = {palette[i].red, palette[i].green, palette[i].blue, 255};
    trns.type3_alpha[i] = palette[i].alpha;
    if (palette[i].alpha != 255) trns.n_type3_entries = static_cast<uint32_t>(i + 1);
  }
  constexpr std::string_view kName;
  Check(spng_set_plte(png, &plte), stream, kName);
  if (trns.n_type3_entries > 0) Check(spng_set_trns(png, &trns), stream, kName);
}

}  // namespace

void DecodePng(const ReadBytes& read, std::string_view name,
               const std::function<void(const PngSize&)>& on_size,
               const std::function<void(const PixelFormat&, const PixelRow&)>& on_row) {
  Context context = NewContext(0);
  Stream stream;
  stream.read = &read;
  spng_ctx* png = context.get();
  Check(spng_set_png_stream(png, ReadFromStream, &stream), stream, name);
  Check(spng_set_chunk_limits(png, kChunkLimit, kChunkLimit), stream, name);
  // A size past these is refused before libspng works out what its rows
  // take, which could overflow where a size is 32 bits (the page).
  Check(spng_set_image_limits(png, kMaxPictureWidth, kMaxPictureHeight), stream, name);
  const spng_ihdr header = ReadHeader(png, stream, name, on_size);
  const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
  const PngSize size{header.width, header.height, RecordedTileCount(png, stream, name), interlaced};
  on_size(size);
  const PixelFormat format = FormatOf(png, header, stream, name);

  Check(spng_decode_image(png, nullptr, 0, SPNG_FMT_RAW, SPNG_DECODE_PROGRESSIVE), stream, name);
  std::vector<uint8_t> samples(RowBytesOf(format, header.width));
  for (;;) {
    spng_row_info row{};
    Check(spng_get_row_info(png, &row), stream, name);
    const int result = spng_decode_scanline(png, samples.data(), samples.size());
    if (result != 0 && result != SPNG_EOI) Check(result, stream, name);
    const PassColumns pass = interlaced ? kPassColumns.at(static_cast<size_t>(row.pass)) : PassColumns{0, 1};
    const uint32_t pixels = (header.width - pass.first + pass.step - 1) / pass.step;
    on_row(format, PixelRow{std::span<const uint8_t>(samples.data(), RowBytesOf(format, pixels)), pixels,
                            row.row_num, pass.first, pass.step});
    if (result == SPNG_EOI) break;
  }
  // The chunks after the image data, to the end chunk's check value, so
  // that a file cut short there is told too.
  Check(spng_decode_chunks(png), stream, name);
  if (stream.cut_short) FailWithMessage("the PNG file is cut short", name);
}

void EncodePng(const WriteBytes& write, const PngSize& size, const MachinePalette* palette,
               const std::function<void(uint32_t y, std::span<uint8_t> row)>& draw_row) {
  Context context = NewContext(SPNG_CTX_ENCODER);
  Stream stream;
  stream.write = &write;
  spng_ctx* png = context.get();
  constexpr std::string_view kName;  // an encoding error is ours, not a file's
  Check(spng_set_png_stream(png, WriteToStream, &stream), stream, kName);
  spng_ihdr header{.width = size.width,
                   .height = size.height,
                   .bit_depth = static_cast<uint8_t>(palette != nullptr ? 4 : 1),
                   .color_type = static_cast<uint8_t>(palette != nullptr ? SPNG_COLOR_TYPE_INDEXED
                                                                         : SPNG_COLOR_TYPE_GRAYSCALE),
                   .compression_method = 0,
                   .filter_method = 0,
                   .interlace_method = SPNG_INTERLACE_NONE};
  Check(spng_set_ihdr(png, &header), stream, kName);
  if (palette != nullptr) SetPalette(png, *palette, stream);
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
  std::vector<uint8_t> row(palette != nullptr ? (size.width + 1) / 2 : (size.width + 7) / 8);
  for (uint32_t y = 0; y < size.height; ++y) {
    draw_row(y, row);
    const int result = spng_encode_row(png, row.data(), row.size());
    if (result != SPNG_EOI) Check(result, stream, kName);
  }
}

}  // namespace quillo
