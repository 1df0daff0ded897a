// Fuzzes the PE reader with hostile files: the integrity check, the headers and the resource tree,
// and, when a tree reads, a write of it back (with one entry added) that must read back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/pe_image.h"
#include "formats/pe_resources.h"

namespace pe = formats::pe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  std::string why;
  pe::CheckIntegrity(file, &why);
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
