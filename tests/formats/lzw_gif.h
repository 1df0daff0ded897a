// giflib as the peer of the LZW codec: our streams wrapped as a minimal 8-bit GIF in memory and
// decoded with DGifGetLine, and giflib's own encoding (EGifPutLine) unwrapped to our framing.
// Shared by the native cross-check and the benchmark.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace formats::lzw::gif {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A GIF89a of one width x height image whose LZW data (minimum code size 8) is our sub-blocks,
// closed by the empty sub-block GIF wants.
inline Bytes Wrap(const Bytes& packed, unsigned width, unsigned height) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, width);
  Put16(out, height);
  out.insert(out.end(), {0xF7, 0, 0});  // global table of 256 colours, 8 bits of colour
  for (unsigned i = 0; i < 256; ++i) out.insert(out.end(), 3, static_cast<std::uint8_t>(i));
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.push_back(0);
  out.push_back(8);
  out.insert(out.end(), packed.begin(), packed.end());
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

struct Reader {
  const Bytes* data;
  std::size_t at = 0;
};

inline int ReadMemory(GifFileType* gif, GifByteType* buf, int size) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(size), r->data->size() - r->at);
  std::memcpy(buf, r->data->data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

// Decodes the first image of a GIF in memory row by row into pixels (resized to fit); false on
// any giflib error.
inline bool Decode(const Bytes& file, Bytes& pixels) {
  Reader reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
  if (gif == nullptr) return false;
  bool ok = false;
  GifRecordType type;
  while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) break;
      const int w = gif->Image.Width, h = gif->Image.Height;
      pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      ok = true;
      for (int y = 0; y < h && ok; ++y)
        ok = DGifGetLine(gif, pixels.data() + static_cast<std::size_t>(y) * w, w) == GIF_OK;
      break;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) break;
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

inline int WriteMemory(GifFileType* gif, const GifByteType* buf, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), buf, buf + size);
  return size;
}

// giflib's GIF of pixels as one width x height image with a 256-colour table; empty on error.
inline Bytes Encode(const Bytes& pixels, unsigned width, unsigned height) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteMemory, &error);
  if (gif == nullptr) return {};
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    map->Colors[i].Red = map->Colors[i].Green = map->Colors[i].Blue = static_cast<GifByteType>(i);
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; y < h && ok; ++y) {
    auto* row = const_cast<GifPixelType*>(pixels.data() + static_cast<std::size_t>(y) * w);
    ok = EGifPutLine(gif, row, w) == GIF_OK;
  }
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  return ok ? out : Bytes{};
}

// The LZW data of the first image of a GIF as our framing: its sub-blocks without the code-size
// byte before them and the empty sub-block after them. Empty when the file is not understood.
inline Bytes Unwrap(const Bytes& file) {
  std::size_t at = 13;
  if (file.size() < at) return {};
  if (file[10] & 0x80) at += 3u << ((file[10] & 7) + 1);
  auto skip_blocks = [&] {
    while (at < file.size() && file[at] != 0) at += file[at] + 1u;
    ++at;
  };
  while (at < file.size()) {
    if (file[at] == 0x21) {
      at += 2;
      skip_blocks();
    } else if (file[at] == 0x2C) {
      if (at + 10 > file.size()) return {};
      const std::uint8_t flags = file[at + 9];
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      ++at;  // the code-size byte
      const std::size_t start = at;
      skip_blocks();
      if (at > file.size()) return {};
      return Bytes(file.begin() + start, file.begin() + at - 1);
    } else {
      return {};
    }
  }
  return {};
}

}  // namespace formats::lzw::gif
