// The PE checksum's verdict on a whole file (see pe_image.h); apart from the header reader so that
// a program that does not ask for it does not carry it.
#include <string>

#include "formats/hex.h"
#include "formats/pe_image.h"

namespace formats::pe {

Integrity CheckIntegrity(std::span<const std::uint8_t> file, std::string* why) {
  Image image;
  switch (ReadImage(file, &image, why)) {
    case Parse::kNotPe:
      return Integrity::kNotPe;
    case Parse::kCut:
      return Integrity::kDamaged;
    case Parse::kOk:
      break;
  }
  const std::uint64_t extent = image.FileExtent();
  if (file.size() < extent) {
    if (why) {
      *why = "the file is " + std::to_string(file.size()) +
             " bytes; its headers and sections need " + std::to_string(extent);
    }
    return Integrity::kDamaged;
  }
  if (image.checksum == 0) return Integrity::kNoChecksum;
  const std::uint32_t sum = Checksum(file, image.checksum_offset());
  if (sum != image.checksum) {
    if (why)
      *why = "the stored checksum is " + Hex(image.checksum) + ", the file sums to " + Hex(sum);
    return Integrity::kDamaged;
  }
  return Integrity::kValid;
}

}  // namespace formats::pe
