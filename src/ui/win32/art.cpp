// Loading of the icon and the side picture by their resource names.
#include "ui/win32/art.h"

#include <cstdint>
#include <span>
#include <vector>

#include "formats/lzw.h"
#include "ui/dib.h"

namespace ui::win32 {
namespace {

namespace hw = host::win32;

// The packed form: unpacked, read as a BMP file, and made a DIB section of its pixels.
hw::ScopedGdiObject PackedSidePicture(HMODULE module) {
  const HRSRC found = ::FindResourceW(module, L"SIDEPICTURE", MAKEINTRESOURCEW(10));
  const HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(loaded ? ::LockResource(loaded) : nullptr);
  if (bytes == nullptr) return {};
  // Through the streaming decoder the files are unpacked with: the whole-array one would add its
  // own copy of the decoding loop to the program for this one picture.
  struct Collect : formats::lzw::Sink {
    bool Write(const std::uint8_t* data, std::size_t size) override {
      file.insert(file.end(), data, data + size);
      return true;
    }
    std::vector<std::uint8_t> file;
  } collect;
  const std::span<const std::uint8_t> packed(bytes, ::SizeofResource(module, found));
  if (formats::lzw::Decode(packed, collect).status != formats::lzw::Status::kClean) return {};
  std::vector<std::uint8_t>& file = collect.file;
  DeltaDecode(file);
  const auto pixels = ReadBmp24(file);
  if (!pixels) return {};

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pixels->width;
  info.bmiHeader.biHeight = -pixels->height;  // top row first, as Pixels holds them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  hw::ScopedGdiObject bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return {};
  const std::size_t row = (static_cast<std::size_t>(pixels->width) * 3 + 3) / 4 * 4;
  for (int y = 0; y < pixels->height; ++y) {
    auto* out = static_cast<std::uint8_t*>(bits) + row * y;
    const std::uint8_t* in = &pixels->data[static_cast<std::size_t>(y) * pixels->width * 3];
    for (int x = 0; x < pixels->width; ++x) {  // RGB to the DIB's BGR
      out[x * 3] = in[x * 3 + 2];
      out[x * 3 + 1] = in[x * 3 + 1];
      out[x * 3 + 2] = in[x * 3];
    }
  }
  return bitmap;
}

}  // namespace

HICON AppIcon(int size) {
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                         size, size, LR_SHARED));
}

hw::ScopedGdiObject SidePicture() {
  const HMODULE module = ::GetModuleHandleW(nullptr);
  // A DIB section, so that the pixels reach the screen unchanged whatever the display's depth.
  hw::ScopedGdiObject bitmap(
      ::LoadImageW(module, L"SIDEPICTURE", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap) return bitmap;
  return PackedSidePicture(module);
}

}  // namespace ui::win32
