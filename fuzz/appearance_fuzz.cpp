// Fuzzes the readers of what a packager gives for an installer's appearance: the icon file and
// (the same bytes) a version resource. An icon that reads gives a group that reads back to the
// numbers it was made with; a version resource that reads is written and read back the same.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/ico.h"
#include "formats/version_info.h"

namespace ico = formats::ico;
namespace version = formats::version;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  std::string why;
  std::vector<ico::Image> images;
  if (ico::ReadIcon(file, &images, &why)) {
    // Every image lies inside the file; touching each byte lets the sanitizer check it.
    unsigned sum = 0;
    for (const ico::Image& m : images) {
      for (std::uint8_t b : m.data) sum += b;
    }
    volatile unsigned sink = sum;
    (void)sink;
    std::vector<std::uint16_t> ids;
    for (std::size_t i = 0; i < images.size(); ++i)
      ids.push_back(static_cast<std::uint16_t>(i + 1));
    std::vector<std::uint16_t> back;
    if (!ico::GroupIds(ico::GroupBytes(images, ids), &back, &why) || back != ids) __builtin_trap();
  }
  std::vector<std::uint16_t> ids;
  ico::GroupIds(file, &ids, &why);
  version::VersionInfo info;
  if (version::Decode(file, &info, &why)) {
    // The translation written may take a root that was just below 64 KB over it: refused, not
    // written wrong.
    std::vector<std::uint8_t> bytes;
    try {
      bytes = version::Encode(info);
    } catch (const std::length_error&) {
      return 0;
    }
    version::VersionInfo again;
    if (!version::Decode(bytes, &again, &why)) __builtin_trap();
    if (again.strings != info.strings || again.file_version != info.file_version) __builtin_trap();
  }
  return 0;
}
