// PE headers read defensively, and the PE checksum.
#include "formats/pe_image.h"

#include <algorithm>
#include <cstring>

#include "formats/bytes.h"
#include "formats/hex.h"
#include "formats/pe_layout.h"

namespace formats::pe {
namespace {

namespace dos = layout::dos;
namespace coff = layout::coff;
namespace section = layout::section;
using bytes::Load16;
using bytes::Load32;
using bytes::Unchecked32;

// Lets a failed check set the message and return its kind in one statement; why may be null.
Parse Fail(Parse kind, std::string* why, const std::string& text) {
  if (why) *why = text;
  return kind;
}

}  // namespace

// Computed from the headers alone and not clamped to file_size, so a result above file_size means
// the file lacks bytes its headers claim. A section at raw offset 0x400 with raw size 0x200 ends
// at 0x600.
std::uint64_t Image::FileExtent() const {
  std::uint64_t end = size_of_headers;
  for (const Section& s : sections) {
    // A section without raw data takes no room in the file, so its offset must not count.
    if (s.raw_size > 0)
      end = std::max<std::uint64_t>(end, std::uint64_t{s.raw_offset} + s.raw_size);
  }
  const DataDirectory certs = directory(kSecurityDirectory);
  // The security directory is the exception among directories: its rva field holds a file offset,
  // so it is used here without going through Offset.
  if (certs.size > 0) end = std::max<std::uint64_t>(end, std::uint64_t{certs.rva} + certs.size);
  return end;
}

// Maps size bytes at rva to a file offset, or to nothing unless the whole range is held by one
// section and by the file. by_address must be sorted by virtual address, as ReadImage leaves it.
std::optional<std::uint64_t> Image::Offset(std::uint32_t rva, std::uint32_t size) const {
  // Finds the first section starting above rva; the one before it is the only candidate. With
  // sections at 0x1000 and 0x2000, rva 0x1800 stops at the second and selects the first, 0x800
  // bytes in. An rva below the first section, such as one in the headers, has no candidate.
  const auto after = std::upper_bound(
      by_address.begin(), by_address.end(), rva,
      [this](std::uint32_t v, std::size_t i) { return v < sections[i].virtual_address; });
  if (after == by_address.begin()) return std::nullopt;
  const Section& s = sections[*(after - 1)];
  // Bytes past the virtual size are not part of the mapped section, bytes past the raw size are
  // zero fill that the file does not hold.
  const std::uint32_t held =
      s.virtual_size == 0 ? s.raw_size : std::min(s.raw_size, s.virtual_size);
  // Held in 64 bits so that adding size or the raw offset below cannot wrap.
  const std::uint64_t into = rva - s.virtual_address;
  if (into + size > held) return std::nullopt;
  const std::uint64_t at = s.raw_offset + into;
  if (at + size > file_size) return std::nullopt;
  return at;
}

// A cheaper test than ReadImage: only the two signatures are looked at, so a true result does not
// promise that the headers parse.
bool HasPeSignature(std::span<const std::uint8_t> file) {
  if (file.size() < dos::kSize || file[0] != 'M' || file[1] != 'Z') return false;
  const std::uint64_t pe = Load32(file, dos::kPeOffset);
  return pe + layout::kSignatureSize <= file.size() &&
         std::memcmp(file.data() + pe, "PE\0\0", layout::kSignatureSize) == 0;
}

// Goes through the headers in file order, checking each extent before loading from it. A structure
// running past the end of the file gives kCut; a wrong signature or a header too small for its own
// contents gives kNotPe. *image is assigned only on success.
Parse ReadImage(std::span<const std::uint8_t> file, Image* image, std::string* why) {
  const std::uint64_t n = file.size();
  if (n < 2 || file[0] != 'M' || file[1] != 'Z') return Fail(Parse::kNotPe, why, "no MZ header");
  if (n < dos::kSize) return Fail(Parse::kCut, why, "the DOS header runs past the end of the file");
  const std::uint64_t pe = Load32(file, dos::kPeOffset);
  if (pe + layout::kSignatureSize + coff::kSize > n) {
    return Fail(Parse::kCut, why,
                "the PE header at " + Hex(pe) + " runs past the end of the file (" +
                    std::to_string(n) + " bytes)");
  }
  if (std::memcmp(file.data() + pe, "PE\0\0", layout::kSignatureSize) != 0) {
    return Fail(Parse::kNotPe, why, "no PE signature at " + Hex(pe));
  }
  Image img;
  // Kept so that Offset can check its results without being given the file again.
  img.file_size = n;
  img.file_header_offset = pe + layout::kSignatureSize;
  const std::uint64_t file_header = img.file_header_offset;
  img.machine = Load16(file, file_header + coff::kMachine);
  const std::uint32_t section_count = Load16(file, file_header + coff::kSectionCount);
  const std::uint32_t optional_size = Load16(file, file_header + coff::kOptionalHeaderSize);
  img.optional_header_offset = file_header + coff::kSize;
  const std::uint64_t opt = img.optional_header_offset;
  if (opt + optional_size > n) {
    return Fail(Parse::kCut, why, "the optional header runs past the end of the file");
  }
  if (optional_size < 2) return Fail(Parse::kNotPe, why, "no optional header");
  const std::uint16_t magic = Load16(file, opt + layout::opt::kMagic);
  if (magic != layout::opt::kMagicPe32 && magic != layout::opt::kMagicPe32Plus) {
    return Fail(Parse::kNotPe, why,
                "optional header magic " + Hex(magic) + " is neither PE32 nor PE32+");
  }
  img.pe32_plus = magic == layout::opt::kMagicPe32Plus;
  const std::uint64_t count_at =
      img.pe32_plus ? layout::opt::kDirectoryCountPe32Plus : layout::opt::kDirectoryCountPe32;
  // The fixed fields loaded below all lie before the directory count, so this one check covers
  // them too.
  if (optional_size < count_at + 4)
    return Fail(Parse::kNotPe, why, "the optional header is too short");
  img.size_of_initialized_data = Load32(file, opt + layout::opt::kSizeOfInitializedData);
  img.section_alignment = Load32(file, opt + layout::opt::kSectionAlignment);
  img.file_alignment = Load32(file, opt + layout::opt::kFileAlignment);
  img.size_of_image = Load32(file, opt + layout::opt::kSizeOfImage);
  img.size_of_headers = Load32(file, opt + layout::opt::kSizeOfHeaders);
  img.checksum = Load32(file, opt + layout::opt::kCheckSum);
  const std::uint32_t dir_count =
      std::min(Load32(file, opt + count_at), layout::opt::kMaxDirectories);
  img.directories_offset = opt + count_at + 4;
  constexpr std::uint64_t kDirectoryEntrySize = layout::data_directory::kEntrySize;
  // For PE32+ with 16 directories this is 112 + 16 * 8 = 240 bytes.
  if (count_at + 4 + std::uint64_t{dir_count} * kDirectoryEntrySize > optional_size) {
    return Fail(Parse::kNotPe, why, "the data directories run past the optional header");
  }
  for (std::uint32_t i = 0; i < dir_count; ++i) {
    const std::uint64_t at = img.directories_offset + kDirectoryEntrySize * i;
    img.directories.push_back({Load32(file, at + layout::data_directory::kRva),
                               Load32(file, at + layout::data_directory::kSize)});
  }
  // The table follows the declared size of the optional header, which may be larger than the
  // fields and directories read above.
  img.section_table_offset = opt + optional_size;
  if (img.section_table_offset + std::uint64_t{section_count} * kSectionHeaderSize > n) {
    return Fail(Parse::kCut, why, "the section table runs past the end of the file");
  }
  for (std::uint32_t i = 0; i < section_count; ++i) {
    const std::uint64_t at = img.section_table_offset + std::uint64_t{i} * kSectionHeaderSize;
    Section s;
    const char* name = reinterpret_cast<const char*>(file.data() + at + section::kName);
    // A name that fills its whole field has no terminating zero, hence the bounded length.
    s.name.assign(name, strnlen(name, section::kNameSize));
    s.virtual_size = Load32(file, at + section::kVirtualSize);
    s.virtual_address = Load32(file, at + section::kVirtualAddress);
    s.raw_size = Load32(file, at + section::kRawSize);
    s.raw_offset = Load32(file, at + section::kRawOffset);
    s.characteristics = Load32(file, at + section::kCharacteristics);
    img.sections.push_back(std::move(s));
    img.by_address.push_back(i);
  }
  // Sections stay in table order, and only these positions are sorted. Being stable, the sort
  // keeps sections with equal addresses in table order, so Offset picks the last of them.
  std::stable_sort(img.by_address.begin(), img.by_address.end(),
                   [&img](std::size_t a, std::size_t b) {
                     return img.sections[a].virtual_address < img.sections[b].virtual_address;
                   });
  *image = std::move(img);
  return Parse::kOk;
}

// Pieces may be split anywhere, since the parity of length_ tells whether a word is half done. The
// bytes 01 02 03 give 0x0201 + 0x03 = 0x0204, whether added whole or as 01 and then 02 03.
void ChecksumSum::Add(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  if (n == 0) return;
  if (length_ & 1) sum_ += std::uint64_t{bytes[i++]} << 8;  // the high byte of a started word
  // Two words at a time: 2^16 = 1 modulo 2^16 - 1, so summing 32-bit pieces and folding at the
  // end gives the same one's-complement sum as folding after every word.
  std::uint64_t s = 0;
  for (; i + 4 <= n; i += 4) s += Unchecked32(bytes.data() + i);
  sum_ += s;
  if (i + 2 <= n) {
    sum_ += Load16(bytes, i);
    i += 2;
  }
  if (i < n) sum_ += bytes[i];  // the low byte of a word the next piece may finish
  length_ += n;
}

// Zeros add nothing to the sum, but they count in the length and shift the parity that Add relies
// on.
void ChecksumSum::AddZeros(std::uint64_t count) {
  length_ += count;
}

// Folds the carries back into 16 bits, then adds the length unfolded: a sum of 0x0204 over 3 bytes
// gives 0x0207. The state is left alone, so more pieces may follow.
std::uint32_t ChecksumSum::Finish() const {
  std::uint64_t s = sum_;
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<std::uint32_t>(s + length_);
}

// The four bytes of the checksum field count as zeros, so the result does not depend on the value
// stored there. For 1000 bytes with the field at 216, it adds 216 bytes, 4 zeros and 780 bytes.
std::uint32_t Checksum(std::span<const std::uint8_t> file, std::uint64_t checksum_offset) {
  ChecksumSum sum;
  const std::uint64_t n = file.size();
  // Both bounds are clamped to the file: an offset past the end sums every byte as it is, and a
  // field cut by the end counts only the zeros that fit.
  const std::uint64_t field = std::min(checksum_offset, n);
  const std::uint64_t after = std::min(field + 4, n);
  sum.Add(file.first(field));
  sum.AddZeros(after - field);
  sum.Add(file.subspan(after));
  return sum.Finish();
}

}  // namespace formats::pe
