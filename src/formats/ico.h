// An icon file (.ico) read defensively from its bytes, and the icon group resource (RT_GROUP_ICON)
// that lists its images in an executable. The images themselves go into the executable unchanged,
// one RT_ICON resource each: a device-independent bitmap (as the file holds it, without a file
// header) or a PNG stream.
//
// The file's layout (integers little-endian):
//   u16 reserved (0), u16 type (1: icon; 2 is a cursor), u16 count of images
//   count entries of 16 bytes: u8 width, u8 height (0 means 256), u8 colour count, u8 reserved,
//     u16 planes, u16 bits per pixel, u32 size of the image in bytes, u32 its file offset
// The group resource has the same header, then count entries of 14 bytes: the first 12 bytes of
// the file's entry, then u16 the number of the image's RT_ICON resource instead of its offset.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace formats::ico {

inline constexpr std::size_t kHeaderSize = 6;
inline constexpr std::size_t kFileEntrySize = 16;
inline constexpr std::size_t kGroupEntrySize = 14;
inline constexpr std::uint16_t kIconType = 1;

// One image of an icon.
struct Image {
  std::uint8_t width = 0;   // 0: 256 pixels
  std::uint8_t height = 0;  // 0: 256 pixels
  std::uint8_t colors = 0;
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::span<const std::uint8_t> data;  // a view into the file
};

// The images of an icon file, in the file's order. False, *why one English line, when the file is
// shorter than its header or its directory, the reserved field is not 0, the type is not an icon
// (a cursor, or no icon file at all), it holds no image, an image is empty, lies outside the file
// or overlaps the directory, or an image is neither a bitmap (a BITMAPINFOHEADER or a later
// header, whose size field is 40 to 124 and fits the image) nor a PNG (its eight-byte signature).
// Never throws except std::bad_alloc.
bool ReadIcon(std::span<const std::uint8_t> file, std::vector<Image>* images, std::string* why);

// The RT_GROUP_ICON bytes for images, the i-th one being resource number ids[i] of RT_ICON.
// images.size() == ids.size(), at most 65535 of them.
std::vector<std::uint8_t> GroupBytes(const std::vector<Image>& images,
                                     const std::vector<std::uint16_t>& ids);

// The numbers of the RT_ICON resources a group lists, in its order. False, *why set, when the
// group's bytes are cut, its header is not an icon group's, or it lists none.
bool GroupIds(std::span<const std::uint8_t> group, std::vector<std::uint16_t>* ids,
              std::string* why);

}  // namespace formats::ico
