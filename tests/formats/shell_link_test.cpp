// The .lnk writer: header fields, the LinkInfo layout and its offsets, read back by a small
// defensive reader here, and FILETIME conversion.
#include "formats/shell_link.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace formats::shell_link {
namespace {

// Reads four bytes, lowest first. A failed EXPECT does not leave the function, so the explicit
// return of 0 is what stops the read past the end of b.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  EXPECT_LE(at + 4, b.size());
  if (at + 4 > b.size()) return 0;
  // The top byte is widened to unsigned before the shift, because a value of 0x80 or more shifted
  // by 24 would reach the sign bit of int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The low half comes first: the bytes 08 07 06 05 04 03 02 01 give 0x05060708, then 0x01020304,
// joined as 0x0102030405060708.
std::uint64_t U64(const std::vector<std::uint8_t>& b, std::size_t at) {
  return U32(b, at) | static_cast<std::uint64_t>(U32(b, at + 4)) << 32;
}

// A zero-terminated single-byte string at b[at..end); fails the test when it runs off the end.
std::string CString(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end) {
  std::string s;
  // An offset at or past end skips the loop, so it is reported as a failure too and yields an
  // empty string.
  for (std::size_t i = at; i < end; ++i) {
    if (b[i] == 0) return s;
    s += static_cast<char>(b[i]);
  }
  ADD_FAILURE() << "string at " << at << " is not terminated inside its structure";
  return s;
}

std::u16string WString(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end) {
  std::u16string s;
  // Both bytes of a unit must lie before end, so a lone last byte is never paired with one outside
  // the structure.
  for (std::size_t i = at; i + 1 < end; i += 2) {
    const char16_t c = static_cast<char16_t>(b[i] | b[i + 1] << 8);
    if (c == 0) return s;
    s += c;
  }
  ADD_FAILURE() << "UTF-16 string at " << at << " is not terminated inside its structure";
  return s;
}

// The target path as a reader of the format finds it: LocalBasePath + CommonPathSuffix, and the
// Unicode pair when present.
struct ReadBack {
  std::uint32_t link_info_header_size = 0;
  std::string ansi;
  std::u16string unicode;
  // Set from the header size, not from the text, so an empty Unicode string still counts as
  // present.
  bool has_unicode = false;
};

// Follows the stored offsets, all relative to the start of LinkInfo, which sits directly after the
// fixed header because no ID list is written.
ReadBack ReadLinkInfo(const std::vector<std::uint8_t>& b) {
  ReadBack r;
  const std::size_t base = kHeaderSize;
  const std::uint32_t size = U32(b, base);
  EXPECT_EQ(base + size + 4, b.size()) << "LinkInfo, then only the terminal block";
  // The bound leaves out the terminal block; otherwise its zero bytes could pass for a missing
  // string terminator.
  const std::size_t end = base + size;
  r.link_info_header_size = U32(b, base + 4);
  EXPECT_EQ(U32(b, base + 8), 1u) << "VolumeIDAndLocalBasePath only";
  const std::uint32_t volume = U32(b, base + 12);
  EXPECT_EQ(volume, r.link_info_header_size) << "the volume record follows the header";
  // 0x11 is 16 bytes of fixed fields plus one zero byte for the empty label.
  EXPECT_EQ(U32(b, base + volume), 0x11u) << "VolumeIDSize";
  EXPECT_EQ(U32(b, base + volume + 4), kDriveFixed);
  EXPECT_EQ(U32(b, base + volume + 12), 0x10u) << "VolumeLabelOffset";
  EXPECT_EQ(b[base + volume + 16], 0) << "empty label";
  EXPECT_EQ(U32(b, base + 20), 0u) << "no network link";
  r.ansi = CString(b, base + U32(b, base + 16), end) + CString(b, base + U32(b, base + 24), end);
  // The two Unicode offsets take the header from 0x1C to 0x24 bytes. With the short header,
  // position 28 already belongs to the volume record, so they may be read only after this check.
  if (r.link_info_header_size >= 0x24) {
    r.has_unicode = true;
    const std::uint32_t path = U32(b, base + 28);
    const std::uint32_t suffix = U32(b, base + 32);
    EXPECT_EQ(path % 2, 0u) << "UTF-16 text on an even offset";
    r.unicode = WString(b, base + path, end) + WString(b, base + suffix, end);
  }
  return r;
}

TEST(ShellLinkTest, HeaderHoldsTheFixedFieldsAndTheTargetsMetadata) {
  Target t;
  t.ansi_path = "c:\\program files\\quorvane\\quorvane.exe";
  t.attributes = kAttributeArchive;
  // Every byte of the three times differs, so swapped fields or a wrong byte order show up.
  t.creation_time = 0x0102030405060708ULL;
  t.access_time = 0x1112131415161718ULL;
  t.write_time = 0x2122232425262728ULL;
  t.file_size = 2085888;
  const std::vector<std::uint8_t> b = Write(t);
  // ASSERT ends the test here, since the slices and reads below need a whole header.
  ASSERT_GE(b.size(), kHeaderSize);
  EXPECT_EQ(U32(b, 0), 0x4Cu);
  const std::vector<std::uint8_t> clsid(b.begin() + 4, b.begin() + 20);
  EXPECT_EQ(clsid, (std::vector<std::uint8_t>{0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}));
  EXPECT_EQ(U32(b, 0x14), kHasLinkInfo | kIsUnicode) << "no ID list, name, paths, args or icon";
  EXPECT_EQ(U32(b, 0x18), kAttributeArchive);
  EXPECT_EQ(U64(b, 0x1C), t.creation_time);
  EXPECT_EQ(U64(b, 0x24), t.access_time);
  EXPECT_EQ(U64(b, 0x2C), t.write_time);
  EXPECT_EQ(U32(b, 0x34), 2085888u);
  EXPECT_EQ(U32(b, 0x38), 0u) << "icon index";
  EXPECT_EQ(U32(b, 0x3C), 1u) << "show normal";
  EXPECT_EQ(U32(b, 0x40), 0u) << "hot key and first reserved field";
  EXPECT_EQ(U64(b, 0x44), 0u) << "reserved";
  EXPECT_EQ(U32(b, b.size() - 4), 0u) << "terminal block";
}

TEST(ShellLinkTest, TargetPathsReadBackThroughTheLinkInfoOffsets) {
  struct Case {
    const char* what;
    std::string ansi;
    std::u16string unicode;
  };
  const Case cases[] = {
      {"ANSI only", "c:\\program files\\quorvane\\quorvane.exe", u""},
      {"both forms", "/opt/quorvane/quorvane.exe", u"/opt/quorvane/quorvane.exe"},
      // "с:\Программы\q.exe" in CP1251, an odd-length path that forces a padding byte.
      {"Cyrillic, odd length", "c:\\\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB\\q.exe",
       u"c:\\\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u044B\\q.exe"},
      {"even length", "c:\\ab.exe", u"c:\\ab.exe"},
      {"one character", "x", u"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target t;
    t.ansi_path = c.ansi;
    t.unicode_path = c.unicode;
    const ReadBack r = ReadLinkInfo(Write(t));
    EXPECT_EQ(r.ansi, c.ansi);
    // An empty unicode_path means no Unicode pair at all, hence the shorter header expected next.
    EXPECT_EQ(r.has_unicode, !c.unicode.empty());
    EXPECT_EQ(r.link_info_header_size, c.unicode.empty() ? 0x1Cu : 0x24u);
    EXPECT_EQ(r.unicode, c.unicode);
  }
}

TEST(ShellLinkTest, RefusesPathsThatCannotBeStored) {
  Target empty;
  EXPECT_THROW(Write(empty), std::invalid_argument);
  Target zero;
  // The explicit length keeps the embedded zero; built from the literal alone, the string would
  // end at "a" and be valid.
  zero.ansi_path = std::string("a\0b", 3);
  EXPECT_THROW(Write(zero), std::invalid_argument);
  Target wide_zero;
  // The ANSI path is valid here, so the exception can only come from the Unicode one.
  wide_zero.ansi_path = "ab";
  wide_zero.unicode_path = std::u16string(u"a\0b", 3);
  EXPECT_THROW(Write(wide_zero), std::invalid_argument);
}

// A FILETIME counts 100 ns ticks from 1601, so the result is (seconds + 11644473600) * 10000000 +
// nanoseconds / 100. For 1 s and 500 ns that is 116444736010000000 + 5. Results outside the range
// are clamped to 0 or UINT64_MAX.
TEST(ShellLinkTest, FileTimeFromUnixKnownAnswers) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    std::uint64_t filetime;
  };
  const Case cases[] = {
      {0, 0, 116444736000000000ULL},           // 1970-01-01
      {1, 500, 116444736010000005ULL},         // sub-tick nanoseconds are dropped
      {1700000000, 0, 133444736000000000ULL},  // 2023-11-14 22:13:20 UTC
      {-11644473600LL, 0, 0},                  // 1601-01-01, the FILETIME epoch
      {-11644473601LL, 0, 0},                  // before it: no time
      {INT64_MAX, 0, UINT64_MAX},              // beyond FILETIME: saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileTimeFromUnix(c.seconds, c.nanoseconds), c.filetime) << c.seconds;
  }
}

}  // namespace
}  // namespace formats::shell_link
