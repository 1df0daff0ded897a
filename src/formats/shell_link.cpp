// Writing shell link (.lnk) files: a fixed 76-byte header, then a LinkInfo structure that names
// the target by a volume record and a local base path, then the terminal extra-data block.
#include "formats/shell_link.h"

#include <stdexcept>

#include "formats/bytes.h"

namespace formats::shell_link {

namespace {

// {00021401-0000-0000-C000-000000000046}, the shell link class, in its on-disk byte order.
constexpr std::uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr std::uint32_t kLinkInfoHeaderSizeAnsi = 0x1C;  // without the Unicode offsets
constexpr std::uint32_t kVolumeIdSize = 0x11;            // 16 fixed bytes and an empty label
// FILETIME of 1970-01-01 00:00:00 UTC.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ULL;

class Bytes {
 public:
  std::vector<std::uint8_t> data;

  void U16(std::uint16_t v) { bytes::Append16(data, v); }
  void U32(std::uint32_t v) { bytes::Append32(data, v); }
  void U64(std::uint64_t v) { bytes::Append64(data, v); }
  // Overwrites a 32-bit value written earlier (a size or an offset known only later).
  void PatchU32(std::size_t at, std::uint32_t v) { bytes::Store32(data, at, v); }
  std::uint32_t Offset(std::size_t base) const {
    return static_cast<std::uint32_t>(data.size() - base);
  }
};

void WriteHeader(Bytes& out, const Target& t, std::uint32_t flags) {
  out.U32(static_cast<std::uint32_t>(kHeaderSize));
  out.data.insert(out.data.end(), std::begin(kLinkClsid), std::end(kLinkClsid));
  out.U32(flags);
  out.U32(t.attributes);
  out.U64(t.creation_time);
  out.U64(t.access_time);
  out.U64(t.write_time);
  out.U32(t.file_size);
  out.U32(0);  // icon index
  out.U32(kShowNormal);
  out.U16(0);  // hot key: none
  out.U16(0);  // reserved
  out.U32(0);
  out.U32(0);
}

// LinkInfo: every offset in it counts from its own first byte.
void WriteLinkInfo(Bytes& out, const Target& t) {
  const bool unicode = !t.unicode_path.empty();
  const std::size_t base = out.data.size();
  out.U32(0);  // LinkInfoSize, patched at the end
  out.U32(unicode ? static_cast<std::uint32_t>(kLinkInfoHeaderSize) : kLinkInfoHeaderSizeAnsi);
  out.U32(kVolumeIdAndLocalBasePath);
  const std::size_t offsets = out.data.size();
  out.U32(0);  // VolumeIDOffset
  out.U32(0);  // LocalBasePathOffset
  out.U32(0);  // CommonNetworkRelativeLinkOffset: no network share
  out.U32(0);  // CommonPathSuffixOffset
  if (unicode) {
    out.U32(0);  // LocalBasePathOffsetUnicode
    out.U32(0);  // CommonPathSuffixOffsetUnicode
  }

  out.PatchU32(offsets, out.Offset(base));
  out.U32(kVolumeIdSize);
  out.U32(t.drive_type);
  out.U32(t.drive_serial);
  out.U32(0x10);          // VolumeLabelOffset: the label follows the four fields
  out.data.push_back(0);  // empty label

  // The full path is LocalBasePath followed by CommonPathSuffix; the suffix stays empty.
  out.PatchU32(offsets + 4, out.Offset(base));
  out.data.insert(out.data.end(), t.ansi_path.begin(), t.ansi_path.end());
  out.data.push_back(0);
  out.PatchU32(offsets + 12, out.Offset(base));
  out.data.push_back(0);

  if (unicode) {
    if (out.Offset(base) % 2 != 0) out.data.push_back(0);  // UTF-16 text on an even offset
    out.PatchU32(offsets + 16, out.Offset(base));
    for (char16_t c : t.unicode_path) out.U16(static_cast<std::uint16_t>(c));
    out.U16(0);
    out.PatchU32(offsets + 20, out.Offset(base));
    out.U16(0);
  }
  out.PatchU32(base, out.Offset(base));
}

}  // namespace

std::vector<std::uint8_t> Write(const Target& target) {
  if (target.ansi_path.empty() || target.ansi_path.find('\0') != std::string::npos) {
    throw std::invalid_argument("shell link: the target path is empty or holds a zero byte");
  }
  if (target.unicode_path.find(u'\0') != std::u16string::npos) {
    throw std::invalid_argument("shell link: the Unicode target path holds a zero code unit");
  }
  Bytes out;
  WriteHeader(out, target, kHasLinkInfo | kIsUnicode);
  WriteLinkInfo(out, target);
  out.U32(0);  // terminal block of the (empty) extra data
  return std::move(out.data);
}

std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
  constexpr std::uint64_t kTicksPerSecond = 10000000;  // 100 ns ticks
  constexpr std::int64_t kEpochSeconds =
      static_cast<std::int64_t>(kUnixEpochFileTime / kTicksPerSecond);
  if (seconds < -kEpochSeconds) return 0;
  // In unsigned arithmetic: the true sum lies in [0, 2^63 + kEpochSeconds), which never wraps.
  const std::uint64_t since_1601 =
      static_cast<std::uint64_t>(seconds) + static_cast<std::uint64_t>(kEpochSeconds);
  if (since_1601 > (UINT64_MAX - 9999999) / kTicksPerSecond) return UINT64_MAX;
  return since_1601 * kTicksPerSecond + (nanoseconds % 1000000000U) / 100;
}

}  // namespace formats::shell_link
