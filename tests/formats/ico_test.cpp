// Icon files: a table of files built here, each read or refused with its reason; the real icons of
// the project read; and the group resource written for images and read back.
#include "formats/ico.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace formats::ico {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of v, low byte first; the casts drop the rest, so a larger v is cut
// without notice.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so the four bytes come out little-endian: 0x20 becomes 20 00 00 00.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A bitmap image of header size header_size (40: BITMAPINFOHEADER), size bytes in all.
Bytes Dib(std::uint32_t header_size = 40, std::size_t size = 104) {
  // Only the header-size field has meaning, and the rest is 0x11 filler. The two arguments are
  // independent, so a case can claim a header longer than the image, as Dib(124, 100) does. A size
  // below 4 would cut the field itself.
  Bytes b;
  Put32(b, header_size);
  b.resize(size, 0x11);
  return b;
}
Bytes Png() {
  // The PNG signature and then filler with no real chunk, so a case that expects this image to be
  // read relies on the signature being enough.
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  b.resize(60, 0x22);
  return b;
}

// One directory entry as written.
struct Entry {
  // Written as both width and height; 0 is how the format says 256.
  std::uint8_t width;
  Bytes image;
  std::optional<std::uint32_t> size = {};    // none: the image's size
  std::optional<std::uint32_t> offset = {};  // none: where the image is put
};

// An icon file: header (reserved, type, count) and entries, images after the directory.
Bytes Ico(const std::vector<Entry>& entries, std::uint16_t type = 1, std::uint16_t reserved = 0,
          int count = -1) {
  // The overrides in an entry change only what the directory claims. The image bytes are appended
  // in full regardless, so the default offsets of later entries stay right.
  Bytes b;
  Put16(b, reserved);
  Put16(b, type);
  Put16(b,
        count < 0 ? static_cast<std::uint32_t>(entries.size()) : static_cast<std::uint32_t>(count));
  // Offsets count from the start of the file. With two entries the directory ends at 6 + 32 = 38,
  // so a 104-byte first image sits at 38 and the second at 142.
  std::uint32_t at = static_cast<std::uint32_t>(6 + 16 * entries.size());
  Bytes images;
  for (const Entry& e : entries) {
    b.insert(b.end(), {e.width, e.width, 0, 0});
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, e.size.value_or(static_cast<std::uint32_t>(e.image.size())));
    Put32(b, e.offset.value_or(at + static_cast<std::uint32_t>(images.size())));
    images.insert(images.end(), e.image.begin(), e.image.end());
  }
  b.insert(b.end(), images.begin(), images.end());
  return b;
}

TEST(Icon, FilesReadOrRefusedWithTheirReason) {
  Bytes cut_directory = Ico({{16, Dib()}, {32, Dib()}});
  // Keeps 30 bytes: the header, one whole entry and half of the next, while the count still says 2
  // and needs 38.
  cut_directory.resize(6 + 16 + 8);
  // The offset that wraps is 0xFFFFFFF0 with size 0x20: their 32-bit sum is 0x10, which would seem
  // to lie inside the 126-byte file. The image at offset 2 ends at 106, within the file, so only a
  // check against the directory's end at 22 refuses it.
  const struct {
    const char* what;
    Bytes file;
    std::size_t images;   // when it reads
    const char* problem;  // a part of *why when it does not
  } cases[] = {
      {"one bitmap", Ico({{16, Dib()}}), 1, nullptr},
      {"a bitmap and a PNG", Ico({{32, Dib()}, {0, Png()}}), 2, nullptr},
      {"a later bitmap header (V5, 124 bytes)", Ico({{16, Dib(124, 130)}}), 1, nullptr},
      {"empty", {}, 0, "shorter than an icon header"},
      {"five bytes", {0, 0, 1, 0, 1}, 0, "shorter than an icon header"},
      {"reserved field set", Ico({{16, Dib()}}, 1, 7), 0, "not an icon"},
      {"a cursor", Ico({{16, Dib()}}, 2), 0, "a cursor"},
      {"a bitmap file", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, 0, "not an icon"},
      {"zero images", Ico({}), 0, "holds no image"},
      {"directory cut short", cut_directory, 0, "runs past the end"},
      {"more images declared than written", Ico({{16, Dib()}}, 1, 0, 40), 0, "runs past the end"},
      {"an empty image", Ico({{16, Dib()}, {16, Dib(), 0u}}), 0, "image 2 of 2 is empty"},
      {"an image past the end", Ico({{16, Dib(), 200u}}), 0, "lies outside the file"},
      {"offset and size wrapping 32 bits", Ico({{16, Dib(), 0x20, 0xFFFFFFF0}}), 0,
       "lies outside the file"},
      {"an image over the directory", Ico({{16, Dib(), {}, 2u}}), 0,
       "overlaps the icon's directory"},
      {"neither bitmap nor PNG", Ico({{16, Bytes(50, 0x7F)}}), 0, "neither a bitmap nor a PNG"},
      {"a bitmap header of 12 bytes", Ico({{16, Dib(12)}}), 0, "neither a bitmap nor a PNG"},
      {"a bitmap header longer than the image", Ico({{16, Dib(124, 100)}}), 0,
       "neither a bitmap nor a PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Image> images;
    std::string why;
    const bool read = ReadIcon(c.file, &images, &why);
    if (c.problem == nullptr) {
      ASSERT_TRUE(read) << why;
      EXPECT_EQ(images.size(), c.images);
      for (const Image& m : images) {
        // The images point into the file's own bytes rather than at copies, so the file must
        // outlive them.
        EXPECT_GE(m.data.data(), c.file.data() + 6 + 16 * images.size());
        EXPECT_LE(m.data.data() + m.data.size(), c.file.data() + c.file.size());
      }
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(why.find(c.problem), std::string::npos) << why;
      // Matters when a later entry is the bad one: the good first image must not be left behind.
      EXPECT_TRUE(images.empty());
    }
  }
}

TEST(Icon, TheProjectsIconsRead) {
  for (const std::string& path : {std::string(INSTALL_ASSETS) + "/install.ico",
                                  std::string(INSTALL_FIXTURES) + "/pe/stub.ico"}) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in);
    // The extra parentheses keep this from being parsed as a function declaration.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Image> images;
    std::string why;
    ASSERT_TRUE(ReadIcon(file, &images, &why)) << why;
    EXPECT_FALSE(images.empty());
  }
}

TEST(Icon, GroupListsEachImageWithItsNumber) {
  const Bytes file = Ico({{16, Dib()}, {0, Png()}});
  std::vector<Image> images;
  std::string why;
  ASSERT_TRUE(ReadIcon(file, &images, &why)) << why;
  // Numbers pair with images by position. 300 needs both bytes of its field; cut to one it would
  // read back as 44.
  const Bytes group = GroupBytes(images, {7, 300});
  // The header, then per image the file entry's first 12 bytes and the number.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(Bytes(group.begin(), group.begin() + 6), (Bytes{0, 0, 1, 0, 2, 0}));
  for (std::size_t i = 0; i < 2; ++i) {
    // The strides differ because a 2-byte number replaces the file entry's 4-byte offset: 14 bytes
    // against 16. For the second image, group bytes 20 to 31 must equal file bytes 22 to 33.
    EXPECT_EQ(Bytes(group.begin() + 6 + 14 * i, group.begin() + 18 + 14 * i),
              Bytes(file.begin() + 6 + 16 * i, file.begin() + 18 + 16 * i));
  }
  std::vector<std::uint16_t> ids;
  ASSERT_TRUE(GroupIds(group, &ids, &why)) << why;
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{7, 300}));
  Bytes cut = group;
  // The count still says 2, which needs 34 bytes, and 33 are left.
  cut.pop_back();
  EXPECT_FALSE(GroupIds(cut, &ids, &why));
}

}  // namespace
}  // namespace formats::ico
