// The PNG codec on Windows: the system's own Windows Imaging Component, so
// that the .exe carries no PNG library. WIC decodes from memory, so the
// file is read whole first (its compressed bytes, not its pixels). WIC says
// nothing of a sheet's text chunk portably, so the chunk list is walked
// here for the size, the tile count, the palette and the transparency, and
// the count's chunk is put into the encoded file after its header. Rows are
// taken in the file's own format where WIC gives it (grey of 8 bits or
// fewer without transparency, palette indices), at 16 bits as decoded, and
// else as 8-bit BGRA, which holds all their values.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pictures/pictures.h"
#include "pictures/png_codec.h"
#include "platform/failure.h"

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

// What the chunk list says of the picture.
struct WalkedPng {
  PngSize size;
  ColourType colour = ColourType::kGrey;
  uint8_t depth = 8;
  std::vector<PaletteEntry> palette;
  std::string_view transparency;  // the tRNS chunk's data, where it is kept
};

// A tRNS chunk as libspng keeps it on Linux: the first, before the image
// data, of the length its colour type takes; else it is left out.
bool KeepsTransparency(const WalkedPng& png, std::string_view data, bool image_data_seen) {
  if (image_data_seen || !png.transparency.empty() || data.empty()) return false;
  switch (png.colour) {
    case ColourType::kGrey: return data.size() == 2;
    case ColourType::kRgb: return data.size() == 6;
    case ColourType::kPalette: return !png.palette.empty() && data.size() <= png.palette.size();
    default: return false;
  }
}

// One chunk of the walk, its check value good.
void TakeChunk(WalkedPng& png, std::string_view type, std::string_view data, bool image_data_seen,
               std::string_view name) {
  if (type == "PLTE" && png.colour == ColourType::kPalette && png.palette.empty()) {
    for (size_t at = 0; at + 3 <= data.size(); at += 3)
      png.palette.push_back({static_cast<uint8_t>(data[at]), static_cast<uint8_t>(data[at + 1]),
                             static_cast<uint8_t>(data[at + 2]), 255});
  } else if (type == "tRNS" && KeepsTransparency(png, data, image_data_seen)) {
    png.transparency = data;
  } else if (type == "tEXt" && !image_data_seen && !png.size.tile_count) {
    const size_t end = data.find('\0');
    // The text up to a zero byte, where it has one, as libspng reads it.
    if (end != std::string_view::npos && data.substr(0, end) == kTileCountKeyword) {
      const std::string_view count = data.substr(end + 1);
      png.size.tile_count = TileCountOfText(count.substr(0, count.find('\0')), name);
    }
  }
}

// The header, the tile count, the palette and the transparency, from the
// chunks; the whole chunk list is walked, to the end chunk's check value,
// so that a file cut short, or a damaged critical chunk (its check value
// wrong), is told as such, as libspng does on Linux. A damaged ancillary
// chunk is left out.
WalkedPng WalkChunks(const std::string& file, std::string_view name) {
  if (file.size() < kPngSignature.size() && kPngSignature.starts_with(file))
    FailWithMessage("the PNG file is cut short", name);
  if (!StartsLikePng(file)) FailWithMessage("not a PNG file", name);
  WalkedPng png;
  bool image_data_seen = false;
  for (size_t at = kPngSignature.size();;) {
    if (file.size() - at < 8) FailWithMessage("the PNG file is cut short", name);
    const uint32_t length = BigEndian32(file, at);
    const std::string type = file.substr(at + 4, 4);
    if (length > 0x7FFFFFFF) FailWithMessage("damaged PNG file (a chunk's length is out of range)", name);
    if (file.size() - at - 8 < uint64_t{length} + 4) FailWithMessage("the PNG file is cut short", name);
    const std::string_view data = std::string_view(file).substr(at + 8, length);
    const bool intact = Crc32(std::string_view(file).substr(at + 4, size_t{length} + 4)) ==
                        BigEndian32(file, at + 8 + length);
    const bool critical = (type[0] & 0x20) == 0;
    if (!intact && critical) FailWithMessage("damaged PNG file (a chunk's check value is wrong)", name);
    if (at == kPngSignature.size()) {
      if (type != "IHDR" || length != 13) FailWithMessage("damaged PNG file (no header chunk first)", name);
      png.size.width = BigEndian32(file, at + 8);
      png.size.height = BigEndian32(file, at + 12);
      png.depth = static_cast<uint8_t>(file[at + 16]);
      png.colour = static_cast<ColourType>(file[at + 17]);
    }
    if (type == "IEND") {
      if (length != 0) FailWithMessage("damaged PNG file (an end chunk that holds data)", name);
      return png;
    }
    if (type == "IDAT") image_data_seen = true;
    if (intact) TakeChunk(png, type, data, image_data_seen, name);
    at += 12 + size_t{length};
  }
}

// The WIC format of a picture's own rows, where ours reads them as they
// are: grey of 8 bits or fewer without transparency, and palette indices.
std::optional<WICPixelFormatGUID> OwnFormat(const WalkedPng& png) {
  const auto grey = [](uint8_t depth) -> std::optional<WICPixelFormatGUID> {
    switch (depth) {
      case 1: return GUID_WICPixelFormatBlackWhite;
      case 2: return GUID_WICPixelFormat2bppGray;
      case 4: return GUID_WICPixelFormat4bppGray;
      case 8: return GUID_WICPixelFormat8bppGray;
      default: return std::nullopt;
    }
  };
  const auto indexed = [](uint8_t depth) -> std::optional<WICPixelFormatGUID> {
    switch (depth) {
      case 1: return GUID_WICPixelFormat1bppIndexed;
      case 2: return GUID_WICPixelFormat2bppIndexed;
      case 4: return GUID_WICPixelFormat4bppIndexed;
      case 8: return GUID_WICPixelFormat8bppIndexed;
      default: return std::nullopt;
    }
  };
  if (png.colour == ColourType::kGrey && png.transparency.empty()) return grey(png.depth);
  if (png.colour == ColourType::kPalette) return indexed(png.depth);
  return std::nullopt;
}

// The format the rows are taken in, for a frame whose own is `native`:
// the file's (its palette with the tRNS alpha applied), 16 bits as decoded,
// or else 8-bit BGRA, turned into RGBA as the rows come (`from_bgra`).
PixelFormat RowFormat(const WalkedPng& png, const WICPixelFormatGUID& native, bool& from_bgra) {
  PixelFormat format;
  from_bgra = false;
  if (const auto own = OwnFormat(png); own && *own == native) {
    format.colour = png.colour;
    format.depth = png.depth;
    format.palette = png.palette;
    for (size_t i = 0; i < png.transparency.size() && i < format.palette.size(); ++i)
      format.palette[i].alpha = static_cast<uint8_t>(png.transparency[i]);
    return format;
  }
  format.depth = 16;
  if (native == GUID_WICPixelFormat16bppGray) {
    format.colour = ColourType::kGrey;
  } else if (native == GUID_WICPixelFormat48bppRGB) {
    format.colour = ColourType::kRgb;
  } else if (native == GUID_WICPixelFormat64bppRGBA) {
    format.colour = ColourType::kRgba;
  } else {
    format.colour = ColourType::kRgba;
    format.depth = 8;
    from_bgra = true;
  }
  return format;
}

}  // namespace

void DecodePng(const ReadBytes& read, std::string_view name,
               const std::function<void(const PngSize&)>& on_size,
               const std::function<void(const PixelFormat&, const PixelRow&)>& on_row) {
  std::string file;
  std::vector<uint8_t> block(size_t{1} << 16);
  for (size_t count; (count = read(block.data(), block.size())) > 0;) file += AsText({block.data(), count});
  const WalkedPng png = WalkChunks(file, name);
  on_size(png.size);

  const ComScope com;
  const ComRef<IWICImagingFactory> factory = NewFactory(name);
  ComRef<IWICStream> stream;
  Check(factory->CreateStream(stream.out()), name);
  Check(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())),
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
  if (width != png.size.width || height != png.size.height)
    FailWithMessage("damaged PNG file (two sizes)", name);
  WICPixelFormatGUID native{};
  Check(frame->GetPixelFormat(&native), name);
  bool from_bgra = false;
  const PixelFormat format = RowFormat(png, native, from_bgra);
  ComRef<IWICBitmapSource> converted;
  IWICBitmapSource* pixels = frame.get();
  if (from_bgra) {
    Check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.out()), name);
    pixels = converted.get();
  }

  const UINT stride = static_cast<UINT>(RowBytesOf(format, width));
  std::vector<uint8_t> row(stride);
  for (UINT y = 0; y < height; ++y) {
    const WICRect line{0, static_cast<INT>(y), static_cast<INT>(width), 1};
    Check(pixels->CopyPixels(&line, stride, stride, row.data()), name);
    if (from_bgra) {
      for (size_t x = 0; x < width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
    } else if (format.depth == 16) {
      // WIC's 16-bit samples are in the machine's order; ours as the file's.
      for (size_t at = 0; at + 1 < row.size(); at += 2) std::swap(row[at], row[at + 1]);
    }
    on_row(format, PixelRow{row, width, y, 0, 1});
  }
}

namespace {

// A chunk: its length, type, data and check value.
std::string ChunkOf(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  std::string chunk;
  AppendBigEndian32(chunk, static_cast<uint32_t>(data.size()));
  chunk += body;
  AppendBigEndian32(chunk, Crc32(body));
  return chunk;
}

// The palette's clear colours as a tRNS chunk after its PLTE chunk, where
// the encoder wrote none, as every PNG reader takes them.
void AddTransparency(std::string& png, const MachinePalette& palette) {
  std::string alpha;
  for (const Rgba& colour : palette) alpha += static_cast<char>(colour.alpha);
  alpha.erase(alpha.find_last_not_of('\xFF') + 1);  // all opaque: none
  if (alpha.empty()) return;
  size_t after_palette = 0;
  for (size_t at = 8; at + 8 <= png.size();) {
    const size_t end = at + 12 + BigEndian32(png, at);
    const std::string_view type = std::string_view(png).substr(at + 4, 4);
    if (type == "tRNS") return;
    if (type == "PLTE") after_palette = end;
    if (type == "IDAT" || end > png.size()) break;
    at = end;
  }
  if (after_palette != 0) png.insert(after_palette, ChunkOf("tRNS", alpha));
}

// The encoder's frame, of 1-bit black and white or of 4-bit indices into
// `palette`.
void SetFrameFormat(IWICImagingFactory* factory, IWICBitmapFrameEncode* frame, const MachinePalette* palette,
                    std::string_view name) {
  const WICPixelFormatGUID wanted =
      palette != nullptr ? GUID_WICPixelFormat4bppIndexed : GUID_WICPixelFormatBlackWhite;
  WICPixelFormatGUID format = wanted;
  Check(frame->SetPixelFormat(&format), name);
  if (format != wanted) FailWic(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, name);
  if (palette == nullptr) return;
  std::array<WICColor, kMachineColours> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgba& c = (*palette)[i];
    colours[i] = 0xFF000000U | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
  }
  ComRef<IWICPalette> wic_palette;
  Check(factory->CreatePalette(wic_palette.out()), name);
  Check(wic_palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size())), name);
  Check(frame->SetPalette(wic_palette.get()), name);
}

// The bytes the stream holds.
std::string StreamBytes(IStream* memory, std::string_view name) {
  STATSTG stat{};
  Check(memory->Stat(&stat, STATFLAG_NONAME), name);
  std::string png(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  const LARGE_INTEGER start{};
  Check(memory->Seek(start, STREAM_SEEK_SET, nullptr), name);
  ULONG got = 0;
  Check(memory->Read(png.data(), static_cast<ULONG>(png.size()), &got), name);
  png.resize(got);
  return png;
}

}  // namespace

void EncodePng(const WriteBytes& write, const PngSize& size, const MachinePalette* palette,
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
  SetFrameFormat(factory.get(), frame.get(), palette, kName);
  std::vector<uint8_t> row(palette != nullptr ? (size.width + 1) / 2 : (size.width + 7) / 8);
  for (uint32_t y = 0; y < size.height; ++y) {
    draw_row(y, row);
    Check(frame->WritePixels(1, static_cast<UINT>(row.size()), static_cast<UINT>(row.size()), row.data()),
          kName);
  }
  Check(frame->Commit(), kName);
  Check(encoder->Commit(), kName);
  std::string png = StreamBytes(memory.get(), kName);
  if (palette != nullptr) AddTransparency(png, *palette);
  // The count's text chunk goes right after the header chunk (signature 8
  // bytes, header 25), where a reader meets it before the image data.
  constexpr size_t kAfterHeader = 33;
  if (size.tile_count && png.size() > kAfterHeader) {
    const std::string count = std::to_string(*size.tile_count);
    png.insert(kAfterHeader, ChunkOf("tEXt", std::string(kTileCountKeyword) + '\0' + count));
  }
  write(png);
}

}  // namespace quillo
