// Readers for the two device-independent bitmap files the window carries: a 24-bit BMP (the side
// picture) and one image of an ICO file of 4-bit images (the application icon). Pure and
// defensive: every offset and size is checked against the bytes before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ui {

// Pixels top row first, `channels` bytes per pixel (3: RGB, 4: RGBA).
struct Pixels {
  int width = 0, height = 0, channels = 3;
  std::vector<std::uint8_t> data;
};

// The Windows program carries the side picture with each byte replaced by its difference from the
// byte kDeltaStride before it (the same colour channel of the pixel before, running through the
// whole file): the smooth gradient becomes long runs, which LZW packs into half the size.
inline constexpr std::size_t kDeltaStride = 3;

inline void DeltaEncode(std::span<std::uint8_t> bytes) {
  for (std::size_t i = bytes.size(); i-- > kDeltaStride;) bytes[i] -= bytes[i - kDeltaStride];
}

inline void DeltaDecode(std::span<std::uint8_t> bytes) {
  for (std::size_t i = kDeltaStride; i < bytes.size(); ++i) bytes[i] += bytes[i - kDeltaStride];
}

namespace dib_detail {

inline std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
inline std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}
inline std::int32_t S32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(U32(b, at));
}
inline std::size_t RowBytes(int width, int bits) {
  return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// A bottom-up DIB of bits 4 or 24 whose BITMAPINFOHEADER starts at info and whose pixel rows
// start at bits_at; rows of a 4-bit image index the palette that follows the header. With
// mask_rows, a 1-bit AND mask (1: transparent) follows the colour rows and gives alpha.
inline std::optional<Pixels> ReadDib(std::span<const std::uint8_t> b, std::size_t info,
                                     std::optional<std::size_t> bits_at, int height_divisor) {
  if (info > b.size() || b.size() - info < 40 || U32(b, info) < 40) return std::nullopt;
  const std::int32_t width = S32(b, info + 4);
  const std::int32_t raw_height = S32(b, info + 8);
  const std::uint32_t bits = U16(b, info + 14);
  if (U32(b, info + 16) != 0) return std::nullopt;  // compressed
  if (width <= 0 || width > 4096 || raw_height <= 0 || raw_height > 8192) return std::nullopt;
  if (raw_height % height_divisor != 0) return std::nullopt;
  const int height = raw_height / height_divisor;
  if (bits != 4 && bits != 24) return std::nullopt;
  const std::size_t palette_at = info + U32(b, info);
  std::uint32_t colours = 0;
  if (bits == 4) {
    colours = U32(b, info + 32);
    if (colours == 0 || colours > 16) colours = 16;
  }
  const std::size_t rows_at = bits_at ? *bits_at : palette_at + colours * 4;
  const std::size_t row = RowBytes(width, static_cast<int>(bits));
  const bool masked = height_divisor == 2;
  const std::size_t mask_row = RowBytes(width, 1);
  const std::size_t need = row * height + (masked ? mask_row * height : 0);
  if (palette_at + colours * 4 > b.size() || rows_at > b.size() || b.size() - rows_at < need)
    return std::nullopt;

  Pixels out;
  out.width = width;
  out.height = height;
  out.channels = masked ? 4 : 3;
  out.data.resize(static_cast<std::size_t>(width) * height * out.channels);
  for (int y = 0; y < height; ++y) {
    const std::size_t src = rows_at + static_cast<std::size_t>(height - 1 - y) * row;
    const std::size_t mask = rows_at + row * height + (height - 1 - y) * mask_row;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &out.data[(static_cast<std::size_t>(y) * width + x) * out.channels];
      if (bits == 24) {
        px[0] = b[src + x * 3 + 2];
        px[1] = b[src + x * 3 + 1];
        px[2] = b[src + x * 3];
      } else {
        const std::uint8_t pair = b[src + x / 2];
        const std::uint32_t index = x % 2 == 0 ? pair >> 4 : pair & 15;
        if (index >= colours) return std::nullopt;
        const std::size_t entry = palette_at + index * 4;
        px[0] = b[entry + 2];
        px[1] = b[entry + 1];
        px[2] = b[entry];
      }
      if (masked) px[3] = (b[mask + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
  }
  return out;
}

}  // namespace dib_detail

// The pixels of a BMP file holding an uncompressed bottom-up 24-bit image; nothing when the
// bytes are not one (wrong signature, other depth, compression, sizes beyond the bytes).
inline std::optional<Pixels> ReadBmp24(std::span<const std::uint8_t> file) {
  using namespace dib_detail;
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  auto pixels = ReadDib(file, 14, U32(file, 10), 1);
  if (pixels && pixels->channels != 3) return std::nullopt;
  return pixels;
}

// The number of images of an ICO file, 0 when the bytes are not one.
inline int IcoCount(std::span<const std::uint8_t> file) {
  using namespace dib_detail;
  if (file.size() < 6 || U16(file, 0) != 0 || U16(file, 2) != 1) return 0;
  const std::uint32_t count = U16(file, 4);
  return file.size() >= 6 + count * 16 ? static_cast<int>(count) : 0;
}

// Image `index` of an ICO file as RGBA (alpha 0 where the AND mask is set); nothing when the
// index is out of range or the image is not an uncompressed 4-bit or 24-bit DIB.
inline std::optional<Pixels> ReadIcoImage(std::span<const std::uint8_t> file, int index) {
  using namespace dib_detail;
  if (index < 0 || index >= IcoCount(file)) return std::nullopt;
  const std::size_t entry = 6 + static_cast<std::size_t>(index) * 16;
  const std::size_t size = U32(file, entry + 8);
  const std::size_t offset = U32(file, entry + 12);
  if (offset > file.size() || file.size() - offset < size) return std::nullopt;
  return ReadDib(file.subspan(offset, size), 0, std::nullopt, 2);
}

}  // namespace ui
