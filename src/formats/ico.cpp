// Icon files read with every offset and size checked before use, and icon group resources.
#include "formats/ico.h"

#include <cstring>

#include "formats/bytes.h"

namespace formats::ico {
namespace {

using bytes::Append16;
using bytes::Append32;
using bytes::Load16;
using bytes::Load32;

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// BITMAPINFOHEADER is 40 bytes; the later headers (V4, V5) are longer, at most 124.
constexpr std::uint32_t kMinDibHeader = 40;
constexpr std::uint32_t kMaxDibHeader = 124;

// The result is false on every path, so a check can report and leave in one statement, `return
// Fail(...)`. A null why drops the text.
bool Fail(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

// The header both layouts share; false when it is no icon's.
bool ReadHeader(std::span<const std::uint8_t> bytes, std::size_t entry_size, std::size_t* count,
                std::string* why) {
  // Must come first: the loads below read bytes 0 to 5 without asking the size again.
  if (bytes.size() < kHeaderSize) return Fail(why, "shorter than an icon header (6 bytes)");
  if (Load16(bytes, 0) != 0) return Fail(why, "not an icon: the first two bytes are not 0");
  if (Load16(bytes, 2) != kIconType) {
    return Fail(why, Load16(bytes, 2) == 2
                         ? "a cursor, not an icon"
                         : "not an icon: type " + std::to_string(Load16(bytes, 2)));
  }
  *count = Load16(bytes, 4);
  if (*count == 0) return Fail(why, "holds no image");
  // count < 2^16, so this cannot overflow.
  if (bytes.size() < kHeaderSize + *count * entry_size) {
    // With the file's 16-byte entries, two images need 6 + 2 * 16 = 38 bytes; 37 fail here. Bytes
    // beyond the directory are left to the caller.
    return Fail(
        why, "cut short: its directory of " + std::to_string(*count) + " images runs past the end");
  }
  return true;
}

}  // namespace

// Results gather in a local vector and move to *images only after the last entry passes, so a
// failure at any image leaves *images empty. Each Image::data points into file, whose bytes must
// outlive the images.
bool ReadIcon(std::span<const std::uint8_t> file, std::vector<Image>* images, std::string* why) {
  images->clear();
  std::size_t count = 0;
  if (!ReadHeader(file, kFileEntrySize, &count, why)) return false;
  // The lowest offset an image may have: 6 + 3 * 16 = 54 for three images.
  const std::uint64_t directory_end = kHeaderSize + count * kFileEntrySize;
  std::vector<Image> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kHeaderSize + i * kFileEntrySize;
    const std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    const std::uint64_t size = Load32(file, at + 8);
    const std::uint64_t offset = Load32(file, at + 12);
    if (size == 0) return Fail(why, which + " is empty");
    // 64-bit sums of 32-bit fields: no overflow.
    if (offset + size > file.size()) {
      return Fail(why, which + " (offset " + std::to_string(offset) + ", " + std::to_string(size) +
                           " bytes) lies outside the file of " + std::to_string(file.size()) +
                           " bytes");
    }
    if (offset < directory_end) return Fail(why, which + " overlaps the icon's directory");
    // subspan does no checking of its own; the bounds test above makes this call valid.
    const std::span<const std::uint8_t> data = file.subspan(offset, size);
    // The size test guards memcmp, which would otherwise read past an image shorter than eight
    // bytes.
    const bool png = data.size() >= sizeof kPngSignature &&
                     std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0;
    // A PNG's first four bytes load as 0x474E5089, far above 124, so no image passes both tests.
    const bool dib = data.size() >= 4 && Load32(data, 0) >= kMinDibHeader &&
                     Load32(data, 0) <= kMaxDibHeader && Load32(data, 0) <= data.size();
    if (!png && !dib) return Fail(why, which + " is neither a bitmap nor a PNG image");
    Image image;
    // These come from the directory entry and are not compared with the image's own header.
    image.width = file[at];
    image.height = file[at + 1];
    image.colors = file[at + 2];
    image.planes = Load16(file, at + 4);
    image.bit_count = Load16(file, at + 6);
    image.data = data;
    out.push_back(image);
  }
  *images = std::move(out);
  return true;
}

std::vector<std::uint8_t> GroupBytes(const std::vector<Image>& images,
                                     const std::vector<std::uint16_t>& ids) {
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderSize + images.size() * kGroupEntrySize);
  Append16(out, 0);
  Append16(out, kIconType);
  Append16(out, static_cast<std::uint32_t>(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Image& m = images[i];
    // The reserved byte is written as 0, whatever the file held. With the fields below, the entry
    // takes 4 + 2 + 2 + 4 + 2 = 14 bytes.
    out.insert(out.end(), {m.width, m.height, m.colors, 0});
    Append16(out, m.planes);
    Append16(out, m.bit_count);
    // Lossless for images from ReadIcon, whose sizes were 32-bit fields.
    Append32(out, static_cast<std::uint32_t>(m.data.size()));
    Append16(out, ids[i]);
  }
  return out;
}

bool GroupIds(std::span<const std::uint8_t> group, std::vector<std::uint16_t>* ids,
              std::string* why) {
  ids->clear();
  std::size_t count = 0;
  if (!ReadHeader(group, kGroupEntrySize, &count, why)) return false;
  // ReadHeader has proved that all entries fit. The second id sits at 6 + 14 + 12 = 32, the last
  // two bytes of a 34-byte group.
  for (std::size_t i = 0; i < count; ++i)
    ids->push_back(Load16(group, kHeaderSize + i * kGroupEntrySize + 12));
  return true;
}

}  // namespace formats::ico
