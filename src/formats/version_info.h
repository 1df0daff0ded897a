// The version resource of a Windows executable (RT_VERSION, the VS_VERSIONINFO tree) written and
// read from its bytes: the fixed file information and the strings of one string table, which
// Explorer shows as the file's properties. Every node of the tree (integers little-endian):
//
//   u16 length      the node's bytes, its children included, not the padding after it
//   u16 value_length in UTF-16 code units for a text value (type 1), in bytes for binary (type 0)
//   u16 type
//   the key, UTF-16 with a terminating zero; zero bytes up to a multiple of 4 from the node's start
//   the value; zero bytes up to a multiple of 4
//   the children, each starting on a multiple of 4
//
// The root "VS_VERSION_INFO" holds the 52-byte fixed information (VS_FIXEDFILEINFO) and the
// children "StringFileInfo" (one string table keyed by language and code page in 8 hex digits,
// e.g. "041904B0", holding the strings) and "VarFileInfo" (its "Translation" value: u16 language,
// u16 code page, which tells readers which string table to show).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace formats::version {

inline constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
inline constexpr std::size_t kFixedSize = 52;

struct VersionInfo {
  std::array<std::uint16_t, 4> file_version{};     // A.B.C.D
  std::array<std::uint16_t, 4> product_version{};  // A.B.C.D
  std::uint32_t file_flags_mask = 0x3F;            // VS_FFI_FILEFLAGSMASK
  std::uint32_t file_flags = 0;
  std::uint32_t file_os = 0x40004;  // VOS_NT_WINDOWS32
  std::uint32_t file_type = 1;      // VFT_APP
  std::uint32_t file_subtype = 0;
  std::uint16_t language = 0;  // of the string table and the translation
  std::uint16_t codepage = 0;
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // key, value; in table order

  // The value of key, or nullptr.
  const std::u16string* Find(std::u16string_view key) const;
  // Sets key to value, in place when it is there, else appended.
  void Set(std::u16string_view key, std::u16string value);
};

// The resource's bytes for info: the root, the fixed information, one string table keyed by
// info's language and code page, and a translation naming the same pair. Throws std::length_error
// when a node would reach 65536 bytes (a string of about 32,000 characters).
std::vector<std::uint8_t> Encode(const VersionInfo& info);

// Reads a version resource. False, *why one English line, when a node's length runs past its
// parent or the bytes, a key has no terminating zero inside its node, the root is not
// "VS_VERSION_INFO" or lacks the 52-byte fixed information with its signature, or a string table's
// key is not 8 hex digits. The first string table gives language, code page and strings; with
// none they are 0 and empty. Never throws except std::bad_alloc.
bool Decode(std::span<const std::uint8_t> bytes, VersionInfo* info, std::string* why);

// "A.B.C.D" with four decimal numbers 0..65535 (no sign, no blanks, at most five digits each).
// False when text is anything else.
bool ParseVersion(std::string_view text, std::array<std::uint16_t, 4>* version);

// The version as "A.B.C.D".
std::u16string VersionText(const std::array<std::uint16_t, 4>& version);

}  // namespace formats::version
