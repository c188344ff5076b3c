// The PNG codec on Windows: the system's own Windows Imaging Component, so
// that the .exe carries no PNG library. WIC decodes from memory, so the
// file is read whole first (its compressed bytes, not its pixels); rows are
// then converted to 16-bit RGBA one at a time. WIC says nothing of a
// sheet's text chunk portably, so the chunk list before the image data is
// walked here for the size and the tile count, and the count's chunk is
// put into the encoded file after its header.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "common/failure.h"
#include "pictures/ink.h"
#include "pictures/pictures.h"
#include "pictures/png_codec.h"

namespace quillo {
namespace {

// Holds one COM reference and gives it back.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_) pointer_->Release();
  }
  ComRef(ComRef&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef& operator=(ComRef&&) = delete;
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }
  T** out() { return &pointer_; }

 private:
  T* pointer_ = nullptr;
};

// COM for this thread for as long as the codec works.
class ComScope {
 public:
  ComScope() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComScope() {
    if (started_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool started_;
};

[[noreturn]] void FailWic(HRESULT result, std::string_view name) {
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "%08lx", static_cast<unsigned long>(result));
  if (result == E_OUTOFMEMORY) Fail(Failure::kOutOfMemory, kOpMemory);
  FailWithMessage(std::string("damaged PNG file (WIC error 0x") + code.data() + ")", name);
}

void Check(HRESULT result, std::string_view name) {
  if (FAILED(result)) FailWic(result, name);
}

ComRef<IWICImagingFactory> NewFactory(std::string_view name) {
  ComRef<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(factory.out())),
        name);
  return factory;
}

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

void AppendBigEndian32(std::string& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
}

// The chunk check value PNG uses (CRC-32, the one zlib has), a byte at a time.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t crc = n;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1)));
    table[n] = crc;
  }
  return table;
}();

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const char byte : bytes) crc = (crc >> 8) ^ kCrcTable[(crc ^ static_cast<uint8_t>(byte)) & 0xFF];
  return ~crc;
}

// The header and the tile count, from the chunks before the image data; the
// whole chunk list is walked so that a file cut short, or a damaged image
// chunk (its check value wrong), is told as such, as libspng does on Linux.
// A damaged ancillary chunk is left out.
PngSize WalkChunks(const std::string& png, std::string_view name) {
  if (png.size() < kPngSignature.size() && kPngSignature.starts_with(png))
    FailWithMessage("the PNG file is cut short", name);
  if (!StartsLikePng(png)) FailWithMessage("not a PNG file", name);
  PngSize size;
  bool image_data_seen = false;
  for (size_t at = kPngSignature.size();;) {
    if (png.size() - at < 8) FailWithMessage("the PNG file is cut short", name);
    const uint32_t length = BigEndian32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (length > 0x7FFFFFFF) FailWithMessage("damaged PNG file (a chunk's length is out of range)", name);
    // The end chunk's check value may be missing, as libspng lets it be.
    if (type == "IEND") return size;
    if (png.size() - at - 8 < uint64_t{length} + 4) FailWithMessage("the PNG file is cut short", name);
    const std::string_view data = std::string_view(png).substr(at + 8, length);
    const bool intact =
        Crc32(std::string_view(png).substr(at + 4, size_t{length} + 4)) == BigEndian32(png, at + 8 + length);
    const bool critical = (type[0] & 0x20) == 0;
    if (!intact && critical) FailWithMessage("damaged PNG file (a chunk's check value is wrong)", name);
    if (at == kPngSignature.size()) {
      if (type != "IHDR" || length != 13) FailWithMessage("damaged PNG file (no header chunk first)", name);
      size.width = BigEndian32(png, at + 8);
      size.height = BigEndian32(png, at + 12);
    }
    if (type == "IDAT") image_data_seen = true;
    if (type == "tEXt" && intact && !image_data_seen) {
      const size_t end = data.find('\0');
      if (end != std::string_view::npos && data.substr(0, end) == kTileCountKeyword)
        size.tile_count = TileCountOfText(data.substr(end + 1));
    }
    at += 12 + size_t{length};
  }
}

enum class RowKind { kGrey16, kRgb16, kRgba16, kBgra8 };

struct RowLayout {
  RowKind kind;
  UINT bytes_a_pixel;
};

RowLayout LayoutOf(const WICPixelFormatGUID& format) {
  if (format == GUID_WICPixelFormat16bppGray) return {RowKind::kGrey16, 2};
  if (format == GUID_WICPixelFormat48bppRGB) return {RowKind::kRgb16, 6};
  if (format == GUID_WICPixelFormat64bppRGBA) return {RowKind::kRgba16, 8};
  return {RowKind::kBgra8, 4};
}

// One row as 16-bit RGBA, as ink.h takes it.
void ToRgba16(RowKind kind, const std::vector<uint16_t>& native, UINT width, std::vector<uint16_t>& rgba) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(native.data());
  for (size_t x = 0; x < width; ++x) {
    uint16_t* out = &rgba[4 * x];
    switch (kind) {
      case RowKind::kGrey16:
        out[0] = out[1] = out[2] = native[x];
        out[3] = 0xFFFF;
        break;
      case RowKind::kRgb16:
        std::copy_n(&native[3 * x], 3, out);
        out[3] = 0xFFFF;
        break;
      case RowKind::kRgba16: std::copy_n(&native[4 * x], 4, out); break;
      case RowKind::kBgra8:
        // 8 bits to 16 by repeating the byte, as 0xFF becomes 0xFFFF.
        out[0] = static_cast<uint16_t>(bytes[4 * x + 2] * 257);
        out[1] = static_cast<uint16_t>(bytes[4 * x + 1] * 257);
        out[2] = static_cast<uint16_t>(bytes[4 * x] * 257);
        out[3] = static_cast<uint16_t>(bytes[4 * x + 3] * 257);
        break;
    }
  }
}

}  // namespace

void DecodePng(const PictureRead& read, std::string_view name, bool invert,
               const std::function<void(const PngSize&)>& on_size,
               const std::function<void(std::span<const uint8_t> ink_row)>& on_row) {
  std::string png;
  std::vector<char> block(size_t{1} << 16);
  for (size_t count; (count = read(block.data(), block.size())) > 0;) png.append(block.data(), count);
  const PngSize size = WalkChunks(png, name);
  on_size(size);

  const ComScope com;
  const ComRef<IWICImagingFactory> factory = NewFactory(name);
  ComRef<IWICStream> stream;
  Check(factory->CreateStream(stream.out()), name);
  Check(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size())),
        name);
  ComRef<IWICBitmapDecoder> decoder;
  Check(
      factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out()),
      name);
  ComRef<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, frame.out()), name);
  UINT width = 0;
  UINT height = 0;
  Check(frame->GetSize(&width, &height), name);
  if (width != size.width || height != size.height) FailWithMessage("damaged PNG file (two sizes)", name);
  // 16-bit pictures are taken as they are decoded, every bit kept; the
  // rest are converted to 8-bit BGRA, which holds all their values.
  WICPixelFormatGUID format{};
  Check(frame->GetPixelFormat(&format), name);
  const RowLayout layout = LayoutOf(format);
  ComRef<IWICBitmapSource> converted;
  IWICBitmapSource* pixels = frame.get();
  if (layout.kind == RowKind::kBgra8) {
    Check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.out()), name);
    pixels = converted.get();
  }

  const UINT stride = width * layout.bytes_a_pixel;
  std::vector<uint16_t> native(size_t{width} * 4);
  std::vector<uint16_t> rgba(size_t{width} * 4);
  std::vector<uint8_t> ink(width / 8);
  for (UINT y = 0; y < height; ++y) {
    const WICRect line{0, static_cast<INT>(y), static_cast<INT>(width), 1};
    Check(pixels->CopyPixels(&line, stride, stride, reinterpret_cast<BYTE*>(native.data())), name);
    ToRgba16(layout.kind, native, width, rgba);
    InkRow(rgba, invert, ink);
    on_row(ink);
  }
}

void EncodePng(const PictureWrite& write, const PngSize& size,
               const std::function<void(uint32_t y, std::span<uint8_t> row)>& draw_row) {
  constexpr std::string_view kName;  // an encoding error is ours, not a file's
  const ComScope com;
  const ComRef<IWICImagingFactory> factory = NewFactory(kName);
  ComRef<IStream> memory;
  Check(CreateStreamOnHGlobal(nullptr, TRUE, memory.out()), kName);
  ComRef<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()), kName);
  Check(encoder->Initialize(memory.get(), WICBitmapEncoderNoCache), kName);
  ComRef<IWICBitmapFrameEncode> frame;
  Check(encoder->CreateNewFrame(frame.out(), nullptr), kName);
  Check(frame->Initialize(nullptr), kName);
  Check(frame->SetSize(size.width, size.height), kName);
  WICPixelFormatGUID format = GUID_WICPixelFormatBlackWhite;
  Check(frame->SetPixelFormat(&format), kName);
  if (format != GUID_WICPixelFormatBlackWhite) FailWic(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, kName);
  std::vector<uint8_t> row((size.width + 7) / 8);
  for (uint32_t y = 0; y < size.height; ++y) {
    draw_row(y, row);
    Check(frame->WritePixels(1, static_cast<UINT>(row.size()), static_cast<UINT>(row.size()), row.data()),
          kName);
  }
  Check(frame->Commit(), kName);
  Check(encoder->Commit(), kName);

  STATSTG stat{};
  Check(memory->Stat(&stat, STATFLAG_NONAME), kName);
  std::string png(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  const LARGE_INTEGER start{};
  Check(memory->Seek(start, STREAM_SEEK_SET, nullptr), kName);
  ULONG got = 0;
  Check(memory->Read(png.data(), static_cast<ULONG>(png.size()), &got), kName);
  png.resize(got);
  // The count's text chunk goes right after the header chunk (signature 8
  // bytes, header 25), where a reader meets it before the image data.
  constexpr size_t kAfterHeader = 33;
  if (size.tile_count && png.size() > kAfterHeader) {
    const std::string body =
        "tEXt" + std::string(kTileCountKeyword) + '\0' + std::to_string(*size.tile_count);
    std::string chunk;
    AppendBigEndian32(chunk, static_cast<uint32_t>(body.size() - 4));
    chunk += body;
    AppendBigEndian32(chunk, Crc32(body));
    png.insert(kAfterHeader, chunk);
  }
  write(png);
}

}  // namespace quillo
