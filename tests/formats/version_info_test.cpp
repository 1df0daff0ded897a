// The version resource: written into the fixture stub and read back through the resource reader;
// the fixture's own version (made by the resource compiler) read; damaged resources refused; the
// version option's text parsed. And the icon group replaced in the fixture's tree.
#include "formats/version_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/pe_appearance.h"
#include "formats/pe_fixture.h"

namespace formats::version {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace pe = formats::pe;

std::uint32_t Get16(const Bytes& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8;
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}

std::vector<pe::Resource> Tree(const Bytes& file) {
  pe::Image image;
  std::string why;
  EXPECT_EQ(pe::ReadImage(file, &image, &why), pe::Parse::kOk) << why;
  std::vector<pe::Resource> tree;
  EXPECT_TRUE(pe::ReadResources(file, image, &tree, &why)) << why;
  return tree;
}

Bytes Written(const Bytes& stub, const std::vector<pe::Resource>& tree) {
  Bytes out;
  std::string why;
  EXPECT_TRUE(pe::WriteWithResources(
      stub, tree,
      [&out](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
      },
      &why))
      << why;
  return out;
}

VersionInfo Sample() {
  VersionInfo info;
  info.file_version = {1, 2, 3, 4};
  info.product_version = {65535, 0, 10, 7};
  info.language = 1049;
  info.codepage = 1200;
  info.strings = {{u"ProductName", u"Справка Ω 日本"},  // outside CP1251 too
                  {u"CompanyName", u"ООО «Ромашка»"},
                  {u"FileDescription", u"x"},  // a value whose node needs padding
                  {u"LegalCopyright", u""}};
  return info;
}

TEST(VersionInfo, WrittenIntoAStubAndReadBack) {
  const Bytes stub = pe::PeFixture("stub.exe");
  std::vector<pe::Resource> tree = Tree(stub);
  const Bytes bytes = Encode(Sample());
  pe::ReplaceVersion(&tree, bytes);
  const Bytes installer = Written(stub, tree);
  const std::vector<pe::Resource> back = Tree(installer);
  ASSERT_EQ(std::count_if(back.begin(), back.end(),
                          [](const pe::Resource& r) {
                            return !r.type.named && r.type.number == pe::kVersionType;
                          }),
            1);
  const pe::Resource* version = pe::FindVersion(back);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->name, pe::ResourceId::Number(1));  // the stub's name kept
  EXPECT_EQ(version->language, 1049u);
  const Bytes read(version->data.begin(), version->data.end());
  ASSERT_EQ(read, bytes);
  // The layout readers rely on: the root's length is the whole, its value the 52-byte fixed
  // information right after the key "VS_VERSION_INFO" and its padding, signature first.
  EXPECT_EQ(Get16(read, 0), read.size());
  EXPECT_EQ(Get16(read, 2), kFixedSize);
  EXPECT_EQ(Get16(read, 4), 0u);
  EXPECT_EQ(Get32(read, 40), kFixedSignature);
  EXPECT_EQ(Get32(read, 48), 0x00010002u);  // file version, high then low halves
  EXPECT_EQ(Get32(read, 52), 0x00030004u);
  EXPECT_EQ(Get32(read, 56), 0xFFFF0000u);
  VersionInfo info;
  std::string why;
  ASSERT_TRUE(Decode(read, &info, &why)) << why;
  const VersionInfo want = Sample();
  EXPECT_EQ(info.file_version, want.file_version);
  EXPECT_EQ(info.product_version, want.product_version);
  EXPECT_EQ(info.file_type, 1u);
  EXPECT_EQ(info.language, 1049);
  EXPECT_EQ(info.codepage, 1200);
  EXPECT_EQ(info.strings, want.strings);
}

TEST(VersionInfo, TheResourceCompilersVersionReads) {
  const Bytes stub = pe::PeFixture("stub.exe");  // the tree's entries point into it
  const std::vector<pe::Resource> tree = Tree(stub);
  const pe::Resource* version = pe::FindVersion(tree);
  ASSERT_NE(version, nullptr);
  VersionInfo info;
  std::string why;
  ASSERT_TRUE(Decode(version->data, &info, &why)) << why;
  EXPECT_EQ(info.file_version, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(info.language, 0x419);
  EXPECT_EQ(info.codepage, 1251);
  ASSERT_NE(info.Find(u"FileDescription"), nullptr);
  EXPECT_EQ(*info.Find(u"FileDescription"), u"fixture stub");
  ASSERT_NE(info.Find(u"FileVersion"), nullptr);
  EXPECT_EQ(*info.Find(u"FileVersion"), u"1.2.3.4");
}

TEST(VersionInfo, DamagedResourcesRefused) {
  const Bytes good = Encode(Sample());
  const auto with = [&good](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  // Offsets in the sample: the root's key at 6, the fixed information at 40, StringFileInfo at
  // 92 (its key at 98), its table at 92 + 36 = 128 (key at 134).
  const struct {
    const char* what;
    Bytes bytes;
    const char* problem;
  } cases[] = {
      {"empty", {}, "cut short"},
      {"a root longer than the bytes", with(0, {0xFF, 0xFF}), "runs past"},
      {"a root shorter than its header", with(0, {4, 0}), "runs past"},
      {"another root key", with(6, {'X', 0}), "not VS_VERSION_INFO"},
      {"no fixed information", with(2, {0, 0}), "no fixed file information"},
      {"a wrong signature", with(40, {0, 0, 0, 0}), "no fixed file information"},
      {"a child past its parent", with(92, {0xF0, 0x7F}), "runs past"},
      {"a table key that is no hex", with(134, {'Z', 0}), "8 hex digits"},
      {"a key without its zero", Bytes(good.begin(), good.begin() + 36), "runs past"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VersionInfo info;
    std::string why;
    EXPECT_FALSE(Decode(c.bytes, &info, &why));
    EXPECT_NE(why.find(c.problem), std::string::npos) << why;
  }
  // The last case's bytes, whose length field claims more than there is, cut to its claim: the
  // key then lacks its terminating zero.
  Bytes cut(good.begin(), good.begin() + 36);
  cut[0] = 36;
  cut[1] = 0;
  cut[2] = 0;
  VersionInfo info;
  std::string why;
  EXPECT_FALSE(Decode(cut, &info, &why));
  EXPECT_NE(why.find("terminating zero"), std::string::npos) << why;
}

TEST(VersionInfo, VersionTextParsed) {
  const struct {
    const char* text;
    bool good;
    std::array<std::uint16_t, 4> version;
  } cases[] = {
      {"1.2.3.4", true, {1, 2, 3, 4}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"65535.65535.65535.65535", true, {65535, 65535, 65535, 65535}},
      {"00010.2.3.4", true, {10, 2, 3, 4}},
      {"1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"65536.0.0.0", false, {}},
      {"99999.0.0.0", false, {}},
      {"000001.0.0.0", false, {}},
      {"1.2.3.x", false, {}},
      {"1..3.4", false, {}},
      {"-1.2.3.4", false, {}},
      {"+1.2.3.4", false, {}},
      {" 1.2.3.4", false, {}},
      {"1.2.3.4 ", false, {}},
      {"1,2,3,4", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::array<std::uint16_t, 4> v{9, 9, 9, 9};
    EXPECT_EQ(ParseVersion(c.text, &v), c.good);
    if (c.good) {
      EXPECT_EQ(v, c.version);
    }
  }
  EXPECT_EQ(VersionText({65535, 0, 10, 7}), u"65535.0.10.7");
}

// The fixture's icon group (number 1) replaced by two images: its old images gone, the new ones
// numbered where no other icon is, the group listing them, all through a write and a read.
TEST(IconGroup, ReplacedInTheStubsTree) {
  const Bytes stub = pe::PeFixture("stub.exe");
  std::vector<pe::Resource> tree = Tree(stub);
  const auto icons = [](const std::vector<pe::Resource>& t) {
    std::vector<std::uint32_t> out;
    for (const pe::Resource& r : t) {
      if (!r.type.named && r.type.number == pe::kIconType) out.push_back(r.name.number);
    }
    return out;
  };
  ASSERT_FALSE(icons(tree).empty());
  // An icon no group lists, numbered 1 higher than any: it stays, and its number is taken.
  const Bytes stray = {1, 2, 3};
  const std::uint32_t stray_id = 2;
  std::erase_if(tree, [](const pe::Resource& r) {
    return !r.type.named && r.type.number == pe::kIconType && r.name.number == 2;
  });
  tree.push_back(
      {pe::ResourceId::Number(pe::kIconType), pe::ResourceId::Number(stray_id), 1033, 0, stray});
  const Bytes a(60, 0xA1), b(80, 0xB2);
  std::vector<ico::Image> images(2);
  images[0].width = 16;
  images[0].data = a;
  images[1].width = 0;
  images[1].data = b;
  std::vector<std::uint8_t> group;
  std::string why;
  const pe::ResourceId name = pe::ResourceId::Number(1);
  ASSERT_TRUE(pe::ReplaceIconGroup(&tree, name, images, &group, &why)) << why;
  const Bytes written = Written(stub, tree);  // back's entries point into it
  const std::vector<pe::Resource> back = Tree(written);
  std::vector<std::uint32_t> ids = icons(back);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
  std::vector<std::uint16_t> listed;
  int groups = 0;
  for (const pe::Resource& r : back) {
    if (r.type.named || r.type.number != pe::kGroupIconType) continue;
    ++groups;
    EXPECT_EQ(r.name, name);
    ASSERT_TRUE(ico::GroupIds(r.data, &listed, &why)) << why;
  }
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(listed, (std::vector<std::uint16_t>{1, 3}));
  for (const pe::Resource& r : back) {
    if (r.type.named || r.type.number != pe::kIconType) continue;
    const Bytes data(r.data.begin(), r.data.end());
    EXPECT_EQ(data, r.name.number == 1 ? a : r.name.number == 3 ? b : stray) << r.name.number;
  }
  EXPECT_FALSE(pe::ReplaceIconGroup(&tree, name, {}, &group, &why));
}

}  // namespace
}  // namespace formats::version
