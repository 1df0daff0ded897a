// The appended package: the defensive reader, the streaming writer, and the ELF image end that
// tells a stub without package from a package cut short. Its CRC-32 is in package_crc32.cpp.
#include "formats/package.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

namespace formats::package {
namespace {


std::uint64_t Le(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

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
  const std::uint64_t count = Le(index.data(), 4);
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
    const std::uint8_t* r = index.data() + at;
    Entry e;
    const std::uint64_t offset = Le(r, 8);
    e.size = Le(r + 8, 8);
    e.mode = static_cast<std::uint32_t>(Le(r + 16, 4));
    e.language = static_cast<std::uint16_t>(Le(r + 20, 2));
    const std::size_t type_len = static_cast<std::size_t>(Le(r + 22, 2));
    const std::size_t name_len = static_cast<std::size_t>(Le(r + 24, 2));
    if (Le(r + 26, 2) != 0) return Damaged(base, "index record has reserved bits set");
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
  const std::uint8_t* t = file.data() + size - kTrailerSize;
  const std::uint64_t package_size = Le(t, 8);
  const std::uint64_t index_offset = Le(t + 8, 8);
  const std::uint64_t index_size = Le(t + 16, 8);
  const std::uint64_t version = Le(t + 24, 4);
  const std::uint32_t crc = static_cast<std::uint32_t>(Le(t + 28, 4));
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
  const auto covered =
      file.subspan(static_cast<std::size_t>(base), static_cast<std::size_t>(package_size - 12));
  if (Crc32(covered) != crc) return Damaged(base, "CRC mismatch");
  return ReadIndex(file.subspan(static_cast<std::size_t>(base + index_offset),
                                static_cast<std::size_t>(index_size)),
                   base, index_offset);
}

namespace {

// Entries by label: type first, then name, each compared as memcmp compares.
int CompareLabel(const Entry& e, std::string_view type, std::string_view name) {
  const int by_type = std::string_view(e.type).compare(type);
  return by_type != 0 ? by_type : std::string_view(e.name).compare(name);
}

}  // namespace

bool Index(const std::vector<Entry>& entries, std::vector<std::uint32_t>* by_label) {
  by_label->clear();
  if (entries.size() > UINT32_MAX) return false;
  by_label->resize(entries.size());
  std::iota(by_label->begin(), by_label->end(), std::uint32_t{0});
  std::sort(by_label->begin(), by_label->end(), [&entries](std::uint32_t a, std::uint32_t b) {
    return CompareLabel(entries[a], entries[b].type, entries[b].name) < 0;
  });
  // Equal labels sort next to each other.
  for (std::size_t i = 1; i < by_label->size(); ++i) {
    const Entry& b = entries[(*by_label)[i]];
    if (CompareLabel(entries[(*by_label)[i - 1]], b.type, b.name) == 0) return false;
  }
  return true;
}

const Entry* Find(const Package& package, std::string_view type, std::string_view name) {
  const auto& order = package.by_label;
  const auto at = std::lower_bound(order.begin(), order.end(), 0,
                                   [&](std::uint32_t position, int) {
                                     return CompareLabel(package.entries[position], type, name) < 0;
                                   });
  if (at == order.end() || CompareLabel(package.entries[*at], type, name) != 0) return nullptr;
  return &package.entries[*at];
}

std::span<const std::uint8_t> Bytes(std::span<const std::uint8_t> file, const Entry& entry) {
  if (entry.offset > file.size() || entry.size > file.size() - entry.offset) return {};
  return file.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.size));
}

std::optional<std::uint64_t> ElfImageEnd(std::span<const std::uint8_t> file) {
  // e_ident: magic, class (1: 32-bit, 2: 64-bit), data (1: little-endian).
  if (file.size() < 52 ||
      std::memcmp(file.data(),
                  "\x7F"
                  "ELF",
                  4) != 0 ||
      file[5] != 1) {
    return std::nullopt;
  }
  const bool is64 = file[4] == 2;
  if (!is64 && file[4] != 1) return std::nullopt;
  const std::uint8_t* h = file.data();
  if (is64 && file.size() < 64) return std::nullopt;
  const std::uint64_t phoff = is64 ? Le(h + 32, 8) : Le(h + 28, 4);
  const std::uint64_t shoff = is64 ? Le(h + 40, 8) : Le(h + 32, 4);
  const std::uint64_t ehsize = is64 ? Le(h + 52, 2) : Le(h + 40, 2);
  const std::uint64_t phentsize = is64 ? Le(h + 54, 2) : Le(h + 42, 2);
  const std::uint64_t phnum = is64 ? Le(h + 56, 2) : Le(h + 44, 2);
  const std::uint64_t shentsize = is64 ? Le(h + 58, 2) : Le(h + 46, 2);
  const std::uint64_t shnum = is64 ? Le(h + 60, 2) : Le(h + 48, 2);
  const std::uint64_t min_ph = is64 ? 56 : 32;
  const std::uint64_t min_sh = is64 ? 64 : 40;
  std::uint64_t end = ehsize;
  // Header tables are at most 2^16 records of 2^16 bytes; contents are checked before adding.
  auto extend = [&](std::uint64_t offset, std::uint64_t length) {
    if (offset > UINT64_MAX - length) return false;
    end = std::max(end, offset + length);
    return true;
  };
  const std::uint64_t size = file.size();
  // A header table counts with its whole declared extent even where the file ends before it: an
  // executable shorter than its own headers say was cut (the section table usually comes last).
  // Its records are read only when the whole table lies inside the file.
  if (phnum != 0) {
    if (phentsize < min_ph || !extend(phoff, phnum * phentsize)) return std::nullopt;
    if (phoff + phnum * phentsize <= size) {
      for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint8_t* ph = h + phoff + i * phentsize;
        const std::uint64_t off = is64 ? Le(ph + 8, 8) : Le(ph + 4, 4);
        const std::uint64_t filesz = is64 ? Le(ph + 32, 8) : Le(ph + 16, 4);
        if (!extend(off, filesz)) return std::nullopt;
      }
    }
  }
  // With 2^16 sections or more e_shnum is 0 and the count is kept in the first record, which is
  // then still there: at least that one record counts.
  const std::uint64_t sh_records = shnum != 0 ? shnum : shoff != 0 ? 1 : 0;
  if (sh_records != 0) {
    if (shentsize < min_sh || !extend(shoff, sh_records * shentsize)) return std::nullopt;
    if (shoff + sh_records * shentsize <= size) {
      for (std::uint64_t i = 0; i < sh_records; ++i) {
        const std::uint8_t* sh = h + shoff + i * shentsize;
        const std::uint64_t type = Le(sh + 4, 4);
        const std::uint64_t off = is64 ? Le(sh + 24, 8) : Le(sh + 16, 4);
        const std::uint64_t sz = is64 ? Le(sh + 32, 8) : Le(sh + 20, 4);
        // The reserved first record (SHT_NULL, whose size may hold the section count) and SHT_NOBITS
        // sections occupy no file bytes.
        if ((i == 0 && type == 0) || type == 8) continue;
        if (!extend(off, sz)) return std::nullopt;
      }
    }
  }
  return end;
}

bool Writer::Put(const std::uint8_t* data, std::size_t size) {
  if (failed_) return false;
  if (size != 0 && !out_(data, size)) {
    failed_ = true;
    return false;
  }
  crc_ = Crc32({data, size}, crc_);
  written_ += size;
  return true;
}

namespace {

// A (type, name) pair as one string: the type's length (at most kMaxLabel) in the first byte
// keeps pairs apart whose concatenations are equal.
std::string LabelKey(const std::string& type, const std::string& name) {
  std::string key(1, static_cast<char>(type.size()));
  key += type;
  key += name;
  return key;
}

}  // namespace

bool Writer::Add(const std::string& type, const std::string& name, std::uint16_t language,
                 std::uint32_t mode, std::span<const std::uint8_t> data, std::string* why) {
  if (!Begin(type, name, language, mode, why)) return false;
  Append(data);
  return End(why);
}

bool Writer::Begin(const std::string& type, const std::string& name, std::uint16_t language,
                   std::uint32_t mode, std::string* why) {
  if (type.empty() || type.size() > kMaxLabel || name.empty() || name.size() > kMaxLabel) {
    *why = "entry type or name empty or longer than 255 bytes: " + name;
    return false;
  }
  if (!labels_.insert(LabelKey(type, name)).second) {
    *why = "entry added twice: " + name;
    return false;
  }
  entries_.push_back(Entry{type, name, language, mode, written_, 0});
  return true;
}

bool Writer::Append(std::span<const std::uint8_t> data) {
  if (!Put(data.data(), data.size())) return false;
  entries_.back().size += data.size();
  return true;
}

bool Writer::End(std::string* why) {
  if (!failed_) return true;
  *why = "cannot write the package";
  return false;
}

bool Writer::Finish(std::string* why) {
  std::vector<std::uint8_t> index;
  PutLe(index, entries_.size(), 4);
  for (const Entry& e : entries_) {
    PutLe(index, e.offset, 8);
    PutLe(index, e.size, 8);
    PutLe(index, e.mode, 4);
    PutLe(index, e.language, 2);
    PutLe(index, e.type.size(), 2);
    PutLe(index, e.name.size(), 2);
    PutLe(index, 0, 2);
    index.insert(index.end(), e.type.begin(), e.type.end());
    index.insert(index.end(), e.name.begin(), e.name.end());
  }
  const std::uint64_t index_offset = written_;
  std::vector<std::uint8_t> trailer;
  PutLe(trailer, written_ + index.size() + kTrailerSize, 8);
  PutLe(trailer, index_offset, 8);
  PutLe(trailer, index.size(), 8);
  PutLe(trailer, kVersion, 4);
  if (!Put(index.data(), index.size()) || !Put(trailer.data(), trailer.size())) {
    *why = "cannot write the package";
    return false;
  }
  std::vector<std::uint8_t> tail;
  PutLe(tail, crc_, 4);
  tail.insert(tail.end(), std::begin(kMagic), std::end(kMagic));
  if (!Put(tail.data(), tail.size())) {
    *why = "cannot write the package";
    return false;
  }
  return true;
}

}  // namespace formats::package
