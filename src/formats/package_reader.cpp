// Reading the appended package defensively: the trailer, its bounds and CRC, then the index, whose
// records must tile the data region exactly. The lookup index is in package_index.cpp.
#include <cstdint>
#include <cstring>
#include <utility>

#include "formats/bytes.h"
#include "formats/package.h"

namespace formats::package {
namespace {

using bytes::Load16;
using bytes::Load32;
using bytes::Load64;

Package Damaged(std::uint64_t start, const char* problem) {
  Package p;
  p.status = Status::kDamaged;
  p.start = start;
  p.problem = problem;
  return p;
}

// Reads the index of a package whose trailer, bounds and CRC have been checked. base is P; the
// index lies at index[0 .. size) and must describe the data region [0, data_size) exactly.
Package ReadIndex(std::span<const std::uint8_t> index, std::uint64_t base,
                  std::uint64_t data_size) {
  if (index.size() < 4) return Damaged(base, "index too short for its entry count");
  const std::uint64_t count = Load32(index, 0);
  std::size_t at = 4;
  if (count > (index.size() - at) / kRecordSize) {
    return Damaged(base, "index entry count exceeds the index");
  }
  Package p;
  p.status = Status::kValid;
  p.start = base;
  p.entries.reserve(static_cast<std::size_t>(count));
  std::uint64_t next = 0;  // where the next entry's data must start
  for (std::uint64_t i = 0; i < count; ++i) {
    if (index.size() - at < kRecordSize) return Damaged(base, "index record cut short");
    Entry e;
    const std::uint64_t offset = Load64(index, at + record::kOffset);
    e.size = Load64(index, at + record::kSize);
    e.mode = Load32(index, at + record::kMode);
    e.language = Load16(index, at + record::kLanguage);
    const std::size_t type_len = Load16(index, at + record::kTypeLength);
    const std::size_t name_len = Load16(index, at + record::kNameLength);
    if (Load16(index, at + record::kReserved) != 0) {
      return Damaged(base, "index record has reserved bits set");
    }
    at += kRecordSize;
    if (type_len == 0 || type_len > kMaxLabel || name_len == 0 || name_len > kMaxLabel) {
      return Damaged(base, "entry type or name length out of range");
    }
    if (index.size() - at < type_len + name_len) return Damaged(base, "entry name runs past index");
    e.type.assign(reinterpret_cast<const char*>(index.data() + at), type_len);
    e.name.assign(reinterpret_cast<const char*>(index.data() + at + type_len), name_len);
    at += type_len + name_len;
    // Entries tile the data region in index order: no gap, no overlap, nothing past the index.
    if (offset != next) return Damaged(base, "entry data not contiguous");
    if (e.size > data_size - next) return Damaged(base, "entry data runs past the index");
    next += e.size;
    e.offset = base + offset;
    p.entries.push_back(std::move(e));
  }
  if (at != index.size()) return Damaged(base, "bytes after the last index record");
  if (next != data_size) return Damaged(base, "data region not covered by the entries");
  if (!Index(p.entries, &p.by_label)) return Damaged(base, "entry listed twice");
  return p;
}

}  // namespace

Package Read(std::span<const std::uint8_t> file, std::optional<std::uint64_t> image_end) {
  const std::uint64_t size = file.size();
  if (size < sizeof kMagic ||
      std::memcmp(file.data() + size - sizeof kMagic, kMagic, sizeof kMagic) != 0) {
    if (image_end && size > *image_end) {
      return Damaged(*image_end, "bytes after the executable image but no package trailer");
    }
    if (image_end && size < *image_end) return Damaged(size, "executable image cut short");
    Package p;
    p.start = size;
    return p;
  }
  if (size < kTrailerSize) return Damaged(size, "file too short for the package trailer");
  const std::span<const std::uint8_t> t = file.last(kTrailerSize);
  const std::uint64_t package_size = Load64(t, trailer::kPackageSize);
  const std::uint64_t index_offset = Load64(t, trailer::kIndexOffset);
  const std::uint64_t index_size = Load64(t, trailer::kIndexSize);
  const std::uint64_t version = Load32(t, trailer::kVersion);
  const std::uint32_t crc = Load32(t, trailer::kCrc);
  if (version != kVersion) return Damaged(size, "unknown package version");
  if (package_size < kTrailerSize || package_size > size) {
    return Damaged(size, "package size out of bounds");
  }
  const std::uint64_t base = size - package_size;
  if (image_end && base < *image_end) return Damaged(base, "package overlaps the executable image");
  const std::uint64_t body = package_size - kTrailerSize;  // data and index
  if (index_offset > body || index_size != body - index_offset) {
    return Damaged(base, "index out of bounds");
  }
  // The CRC covers the package up to the CRC field itself.
  const std::uint64_t covered_size = package_size - (kTrailerSize - trailer::kCrc);
  const auto covered =
      file.subspan(static_cast<std::size_t>(base), static_cast<std::size_t>(covered_size));
  if (Crc32(covered) != crc) return Damaged(base, "CRC mismatch");
  return ReadIndex(file.subspan(static_cast<std::size_t>(base + index_offset),
                                static_cast<std::size_t>(index_size)),
                   base, index_offset);
}

std::span<const std::uint8_t> Bytes(std::span<const std::uint8_t> file, const Entry& entry) {
  if (entry.offset > file.size() || entry.size > file.size() - entry.offset) return {};
  return file.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.size));
}

}  // namespace formats::package
