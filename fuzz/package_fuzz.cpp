// Fuzzes the appended-package reader with hostile files. Each input is read as it is, and again
// with its trailer's CRC made right, so that the fuzzer gets past the CRC into the index checks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/package.h"

namespace {

std::uint64_t Le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void Check(std::span<const std::uint8_t> file, std::optional<std::uint64_t> image_end) {
  const formats::package::Package package = formats::package::Read(file, image_end);
  if (package.status != formats::package::Status::kValid) {
    if (!package.entries.empty()) __builtin_trap();
    return;
  }
  // Every entry lies inside the file; touching each byte lets the sanitizer check it.
  unsigned sum = 0;
  for (const auto& entry : package.entries) {
    for (std::uint8_t b : formats::package::Bytes(file, entry)) sum += b;
  }
  volatile unsigned sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> raw(data, size);
  Check(raw, std::nullopt);
  Check(raw, formats::package::ElfImageEnd(raw));
  if (size < formats::package::kTrailerSize) return 0;

  std::vector<std::uint8_t> fixed(data, data + size);
  std::uint8_t* trailer = fixed.data() + size - formats::package::kTrailerSize;
  std::memcpy(trailer + 32, formats::package::kMagic, sizeof formats::package::kMagic);
  const std::uint64_t package_size = Le64(trailer);
  if (package_size >= formats::package::kTrailerSize && package_size <= size) {
    const std::size_t start = size - static_cast<std::size_t>(package_size);
    const std::uint32_t crc = formats::package::Crc32(
        std::span<const std::uint8_t>(fixed.data() + start, fixed.size() - start - 12));
    for (int i = 0; i < 4; ++i) trailer[28 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
  Check(fixed, std::nullopt);
  Check(fixed, std::optional<std::uint64_t>(size > 8 ? size / 2 : 0));
  return 0;
}
