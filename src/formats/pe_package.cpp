// The CRC-32 table of a Windows installer's package read, and the one reading of a package that
// install.exe and mkinstall share. Writing the table is in pe_package_writer.cpp, which the
// installer does not link.
#include "formats/pe_package.h"

#include <algorithm>
#include <cstring>

#include "formats/bytes.h"
#include "formats/hex.h"
#include "formats/package.h"

namespace formats::pe {
namespace {

using bytes::Load16;
using bytes::Load32;
using bytes::Load64;

using namespace table;  // the table's layout, named in pe_package.h

// The order of rows and of the directory's leaves within one type.
bool RowBefore(const std::u16string& a_name, std::uint32_t a_language, const std::u16string& b_name,
               std::uint32_t b_language) {
  if (a_name != b_name) return a_name < b_name;  // char16_t is unsigned: code-unit order
  return a_language < b_language;
}

// A CRC or checksum for a message: all eight digits, so that two of them line up.
std::string Hex32(std::uint32_t v) {
  return Hex(v, 8);
}

// An entry's name for a message: ASCII as it is, anything else as \uXXXX.
std::string Shown(const std::u16string& name) {
  std::string s;
  for (char16_t c : name) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      s += "\\u";
      AppendHexDigits(s, c, 4);
    }
  }
  return s;
}

// problem is made before the call, so it may name what p holds.
Package Damaged(Package& p, std::string problem) {
  p.status = PackageStatus::kDamaged;
  p.entries.clear();
  p.problem = std::move(problem);
  return std::move(p);
}

}  // namespace

bool DecodeTable(std::span<const std::uint8_t> table, std::vector<TableRow>* rows,
                 std::string* why) {
  rows->clear();
  auto fail = [&](const char* text) {
    rows->clear();
    if (why) *why = std::string("the package's CRC table: ") + text;
    return false;
  };
  if (table.size() < kHeaderSize + kTableCrcSize) return fail("shorter than its header");
  if (std::memcmp(table.data(), kTableMagic, sizeof kTableMagic) != 0) return fail("no magic");
  const std::size_t body = table.size() - kTableCrcSize;
  if (package::Crc32(table.first(body)) != Load32(table, body)) {
    return fail("its own CRC does not match");
  }
  if (Load32(table, kVersionAt) != kTableVersion) return fail("unknown version");
  const std::uint64_t count = Load32(table, kCountAt);
  // Every row takes at least kRowFixed + 2 bytes: a count the table cannot hold is refused before
  // anything is reserved for it.
  if (count > (body - kHeaderSize) / (kRowFixed + 2)) return fail("more rows than it can hold");
  rows->reserve(static_cast<std::size_t>(count));
  std::size_t at = kHeaderSize;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (body - at < kRowFixed) return fail("a row runs past its end");
    TableRow r;
    r.crc = Load32(table, at + kRowCrc);
    r.size = Load32(table, at + kRowSize);
    r.unpacked = Load64(table, at + kRowUnpacked);
    const std::uint64_t flags = Load16(table, at + kRowFlags);
    r.language = Load16(table, at + kRowLanguage);
    const std::size_t length = Load16(table, at + kRowNameLength);
    at += kRowFixed;
    if (flags & ~std::uint64_t{kLzwFlag}) return fail("a row has unknown flags");
    r.lzw = (flags & kLzwFlag) != 0;
    if (length == 0) return fail("a row has an empty name");
    if ((body - at) / 2 < length) return fail("a name runs past its end");
    r.name.resize(length);
    for (std::size_t k = 0; k < length; ++k) {
      r.name[k] = static_cast<char16_t>(Load16(table, at + 2 * k));
    }
    at += 2 * length;
    if (!r.lzw && r.unpacked != r.size) return fail("a plain entry's two sizes differ");
    if (!rows->empty()) {
      const TableRow& prev = rows->back();
      if (prev.name == r.name) return fail("an entry twice");
      if (!RowBefore(prev.name, prev.language, r.name, r.language)) {
        return fail("rows out of order");
      }
    }
    rows->push_back(std::move(r));
  }
  if (at != body) return fail("bytes after the last row");
  return true;
}

Package ReadPackage(std::span<const std::uint8_t> file) {
  Package p;
  Image image;
  std::string why;
  if (ReadImage(file, &image, &why) != Parse::kOk) return Damaged(p, why);
  p.checksum = image.checksum;
  const std::uint64_t extent = image.FileExtent();
  if (file.size() < extent) {
    return Damaged(p, "the file is " + std::to_string(file.size()) +
                          " bytes; its headers and sections need " + std::to_string(extent));
  }
  if (image.checksum != 0) {
    const std::uint32_t sum = Checksum(file, image.checksum_offset());
    if (sum != image.checksum) {
      return Damaged(p, "the stored checksum is " + Hex32(image.checksum) + ", the file sums to " +
                            Hex32(sum));
    }
  }
  const DataDirectory directory = image.directory(kResourceDirectory);
  if (directory.rva != 0 && directory.size == 0) {
    return Damaged(p, "the resource directory has an address but a size of 0");
  }
  std::vector<Resource> tree;
  if (!ReadResources(file, image, &tree, &why)) {
    return Damaged(p, "the resource tree: " + why);
  }
  p.resources = tree.size();
  const ResourceId package_type = ResourceId::Name(kPackageType);
  const ResourceId table_type = ResourceId::Name(kTableType);
  std::vector<const Resource*> tables;
  for (const Resource& r : tree) {
    if (r.type == table_type) tables.push_back(&r);
    if (!(r.type == package_type)) continue;
    if (!r.name.named) {
      return Damaged(
          p, "a package entry has a number (" + std::to_string(r.name.number) + "), not a name");
    }
    p.entries.push_back({r.name.name, r.language, r.data, false, r.data.size()});
  }
  if (p.entries.empty() && tables.empty()) return p;  // kAbsent

  // The tree gives a type's leaves in the order its levels are stored, which the system's lookup
  // needs sorted (Precedes): the entries of a sound package come out in table order.
  for (std::size_t i = 1; i < p.entries.size(); ++i) {
    const PackageEntry& a = p.entries[i - 1];
    const PackageEntry& b = p.entries[i];
    if (a.name == b.name) {
      return Damaged(p,
                     "the package holds the entry " + Shown(b.name) + " twice (in two languages)");
    }
    if (!RowBefore(a.name, a.language, b.name, b.language)) {
      return Damaged(p, "the package's entries are out of order: " + Shown(b.name) + " after " +
                            Shown(a.name));
    }
  }
  if (!FindEntry(p.entries, kScriptName)) {
    return Damaged(p, "the package has no script entry RULES");
  }
  // mkinstall always writes the checksum: a package in a file whose checksum field is 0 had it
  // cleared, and the stub's own bytes would go unchecked. Told after the entries' own checks, so
  // that damage to an entry is named as such.
  const char* const kNoChecksum = "the PE checksum field is 0";
  if (tables.empty()) {
    if (image.checksum == 0) return Damaged(p, kNoChecksum);
    p.status = PackageStatus::kUnchecked;
    p.problem = "the package carries no CRC-32 table of its entries";
    return p;
  }
  if (tables.size() != 1 || !tables[0]->name.named || tables[0]->name.name != kTableName) {
    return Damaged(p, "the package's CRC table is not the one resource " + Shown(kTableType) + "/" +
                          Shown(kTableName));
  }
  std::vector<TableRow> rows;
  if (!DecodeTable(tables[0]->data, &rows, &why)) return Damaged(p, why);
  if (rows.size() != p.entries.size()) {
    return Damaged(p, "the CRC table has " + std::to_string(rows.size()) + " rows for " +
                          std::to_string(p.entries.size()) + " entries");
  }
  // Both lists are in the same order, so row i belongs to entry i.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    PackageEntry& e = p.entries[i];
    const TableRow& r = rows[i];
    if (r.name != e.name || r.language != e.language) {
      return Damaged(
          p, "the CRC table names " + Shown(r.name) + " where the package has " + Shown(e.name));
    }
    if (r.size != e.data.size()) {
      return Damaged(p, "the entry " + Shown(e.name) + " is " + std::to_string(e.data.size()) +
                            " bytes, its CRC table row says " + std::to_string(r.size));
    }
    const std::uint32_t crc = package::Crc32(e.data);
    if (crc != r.crc) {
      return Damaged(p, "the entry " + Shown(e.name) + " has the CRC-32 " + Hex32(crc) +
                            ", its CRC table row says " + Hex32(r.crc));
    }
    e.lzw = r.lzw;
    e.unpacked = r.unpacked;
  }
  if (image.checksum == 0) return Damaged(p, kNoChecksum);
  p.status = PackageStatus::kValid;
  return p;
}

OwnFile JudgeOwnFile(const Package& package, std::string* problem) {
  switch (package.status) {
    case PackageStatus::kValid:
      return OwnFile::kPackage;
    case PackageStatus::kAbsent:
      if (package.resources != 0) return OwnFile::kBareStub;
      *problem = "the executable carries no resources at all: no installer as built";
      return OwnFile::kDamaged;
    case PackageStatus::kUnchecked:
    case PackageStatus::kDamaged:
      break;
  }
  *problem = package.problem;
  return OwnFile::kDamaged;
}

const PackageEntry* FindEntry(const std::vector<PackageEntry>& entries,
                              const std::u16string& name) {
  const auto at =
      std::lower_bound(entries.begin(), entries.end(), name,
                       [](const PackageEntry& e, const std::u16string& n) { return e.name < n; });
  return at != entries.end() && at->name == name ? &*at : nullptr;
}

}  // namespace formats::pe
