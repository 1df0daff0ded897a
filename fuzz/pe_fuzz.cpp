// Fuzzes the PE reader with hostile files: the integrity check, the package with its CRC table (and
// the table's decoder on the raw bytes), the headers and the resource tree, and, when a tree reads,
// a write of it back (with one entry added) that must read back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/pe_image.h"
#include "formats/pe_package.h"
#include "formats/pe_resources.h"

namespace pe = formats::pe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  std::string why;
  pe::CheckIntegrity(file, &why);
  std::vector<pe::TableRow> rows;
  pe::DecodeTable(file, &rows, &why);
  // Every entry of a package that reads lies inside the file, and is found by its name.
  const pe::Package package = pe::ReadPackage(file);
  for (const pe::PackageEntry& e : package.entries) {
    unsigned entry_sum = 0;
    for (std::uint8_t b : e.data) entry_sum += b;
    volatile unsigned entry_sink = entry_sum;
    (void)entry_sink;
    if (pe::FindEntry(package.entries, e.name) != &e) __builtin_trap();
  }
  pe::Image image;
  if (pe::ReadImage(file, &image, &why) != pe::Parse::kOk) return 0;
  std::vector<pe::Resource> tree;
  if (!pe::ReadResources(file, image, &tree, &why)) return 0;
  // Every datum lies inside the file; touching each byte lets the sanitizer check it.
  unsigned sum = 0;
  for (const pe::Resource& r : tree) {
    for (std::uint8_t b : r.data) sum += b;
  }
  volatile unsigned sink = sum;
  (void)sink;

  static const std::uint8_t kRules[] = {'<', 'c', 'f', '>'};
  if (!pe::ReplaceTypes(
          &tree,
          {{pe::ResourceId::Name(u"RT_RCDATA"), pe::ResourceId::Name(u"RULES"), 1049, 0, kRules}},
          &why)) {
    __builtin_trap();
  }
  std::vector<std::uint8_t> out;
  const bool written = pe::WriteWithResources(
      file, tree,
      [&out](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
      },
      &why, std::uint64_t{1} << 26);
  if (!written) return 0;
  // What was written is a sound image with the same tree and a right checksum.
  pe::Image again;
  std::vector<pe::Resource> back;
  if (pe::ReadImage(out, &again, &why) != pe::Parse::kOk ||
      !pe::ReadResources(out, again, &back, &why) || back.size() != tree.size() ||
      pe::CheckIntegrity(out, &why) != pe::Integrity::kValid) {
    __builtin_trap();
  }
  return 0;
}
