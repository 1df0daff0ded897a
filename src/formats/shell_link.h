// Shell link (.lnk) files: the binary shortcut format Windows shells read. Writes a link whose
// only content is its target's local path (header, LinkInfo with a volume and a base path, and the
// terminal extra-data block): no item-ID list, arguments, working folder, description or icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace formats::shell_link {

// File attribute bits of the header (those a plain target file can carry).
inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeNormal = 0x80;  // only alone: no other bit set

// Drive types of the volume record.
inline constexpr std::uint32_t kDriveUnknown = 0;
inline constexpr std::uint32_t kDriveFixed = 3;

// Link flags this writer sets.
inline constexpr std::uint32_t kHasLinkInfo = 0x02;
inline constexpr std::uint32_t kIsUnicode = 0x80;

// Sizes of the fixed parts, in bytes.
inline constexpr std::size_t kHeaderSize = 0x4C;
inline constexpr std::size_t kLinkInfoHeaderSize = 0x24;  // with the two Unicode offsets

// What a link says about its target. Times are FILETIME values (100 ns units since 1601-01-01
// UTC), 0 when unknown; file_size is the low 32 bits of the target's size.
struct Target {
  // The target's full path in the ANSI code page of the system that reads the link (CP1251 for
  // this installer). Must not hold a zero byte.
  std::string ansi_path;
  // The same path as UTF-16; written as the Unicode base path when not empty. Must not hold a
  // zero code unit.
  std::u16string unicode_path;
  std::uint32_t attributes = kAttributeNormal;
  std::uint64_t creation_time = 0;
  std::uint64_t access_time = 0;
  std::uint64_t write_time = 0;
  std::uint32_t file_size = 0;
  std::uint32_t drive_type = kDriveFixed;
  std::uint32_t drive_serial = 0;
};

// The bytes of a .lnk file for target, little-endian throughout. Show command: normal window.
// Throws std::invalid_argument when a path is empty or holds a zero byte / zero code unit.
std::vector<std::uint8_t> Write(const Target& target);

// Seconds since 1970-01-01 UTC (plus nanoseconds) as a FILETIME; 0 for times before 1601.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

}  // namespace formats::shell_link
