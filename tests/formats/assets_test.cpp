// The Windows stub carries the side picture delta-coded and LZW-packed; it must unpack to the very
// bitmap the Linux window shows, or the two windows would drift apart when the picture is redrawn.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/lzw.h"
#include "ui/dib.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

TEST(Assets, PackedSidePictureUnpacksToTheBitmap) {
  const auto bitmap = ReadFile(INSTALL_ASSETS "/side_picture.bmp");
  const auto packed = ReadFile(INSTALL_ASSETS "/side_picture.lzw");
  ASSERT_FALSE(bitmap.empty());
  ASSERT_FALSE(packed.empty());
  formats::lzw::Tarab unpacked;
  const formats::lzw::Result result = formats::lzw::DeLZW(packed, unpacked);
  EXPECT_EQ(result.status, formats::lzw::Status::kClean);
  ui::DeltaDecode(unpacked);
  EXPECT_TRUE(unpacked == bitmap) << "assets/side_picture.lzw is stale: run `ninja assets`";
}

}  // namespace
