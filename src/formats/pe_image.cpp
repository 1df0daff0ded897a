// PE headers read defensively, and the PE checksum.
#include "formats/pe_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace formats::pe {
namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kFileHeaderSize = 20;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kMaxDirectories = 16;

// Little-endian fields; callers have checked that the bytes are there.
std::uint16_t Le16(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t Le32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint32_t>(Le16(b, at)) |
         (static_cast<std::uint32_t>(Le16(b, at + 2)) << 16);
}

// Written out by hand: the Windows stub carries this code, and a printf would bring the C
// library's whole formatter with it.
std::string Hex(std::uint64_t v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[v & 15]);
    v >>= 4;
  } while (v != 0);
  return "0x" + digits;
}

Parse Fail(Parse kind, std::string* why, const std::string& text) {
  if (why) *why = text;
  return kind;
}

}  // namespace

std::uint64_t Image::FileExtent() const {
  std::uint64_t end = size_of_headers;
  for (const Section& s : sections) {
    if (s.raw_size > 0)
      end = std::max<std::uint64_t>(end, std::uint64_t{s.raw_offset} + s.raw_size);
  }
  const DataDirectory certs = directory(kSecurityDirectory);
  if (certs.size > 0) end = std::max<std::uint64_t>(end, std::uint64_t{certs.rva} + certs.size);
  return end;
}

std::optional<std::uint64_t> Image::Offset(std::uint32_t rva, std::uint32_t size) const {
  const auto after = std::upper_bound(
      by_address.begin(), by_address.end(), rva,
      [this](std::uint32_t v, std::size_t i) { return v < sections[i].virtual_address; });
  if (after == by_address.begin()) return std::nullopt;
  const Section& s = sections[*(after - 1)];
  // Bytes past the virtual size are not part of the mapped section, bytes past the raw size are
  // zero fill that the file does not hold.
  const std::uint32_t held =
      s.virtual_size == 0 ? s.raw_size : std::min(s.raw_size, s.virtual_size);
  const std::uint64_t into = rva - s.virtual_address;
  if (into + size > held) return std::nullopt;
  const std::uint64_t at = s.raw_offset + into;
  if (at + size > file_size) return std::nullopt;
  return at;
}

bool HasPeSignature(std::span<const std::uint8_t> file) {
  if (file.size() < kDosHeaderSize || file[0] != 'M' || file[1] != 'Z') return false;
  const std::uint64_t pe = Le32(file, 0x3C);
  return pe + 4 <= file.size() && std::memcmp(file.data() + pe, "PE\0\0", 4) == 0;
}

Parse ReadImage(std::span<const std::uint8_t> file, Image* image, std::string* why) {
  const std::uint64_t n = file.size();
  if (n < 2 || file[0] != 'M' || file[1] != 'Z') return Fail(Parse::kNotPe, why, "no MZ header");
  if (n < kDosHeaderSize)
    return Fail(Parse::kCut, why, "the DOS header runs past the end of the file");
  const std::uint64_t pe = Le32(file, 0x3C);
  if (pe + 4 + kFileHeaderSize > n) {
    return Fail(Parse::kCut, why,
                "the PE header at " + Hex(pe) + " runs past the end of the file (" +
                    std::to_string(n) + " bytes)");
  }
  if (std::memcmp(file.data() + pe, "PE\0\0", 4) != 0) {
    return Fail(Parse::kNotPe, why, "no PE signature at " + Hex(pe));
  }
  Image img;
  img.file_size = n;
  img.file_header_offset = pe + 4;
  img.machine = Le16(file, img.file_header_offset);
  const std::uint32_t section_count = Le16(file, img.file_header_offset + 2);
  const std::uint32_t optional_size = Le16(file, img.file_header_offset + 16);
  img.optional_header_offset = img.file_header_offset + kFileHeaderSize;
  const std::uint64_t opt = img.optional_header_offset;
  if (opt + optional_size > n) {
    return Fail(Parse::kCut, why, "the optional header runs past the end of the file");
  }
  if (optional_size < 2) return Fail(Parse::kNotPe, why, "no optional header");
  const std::uint16_t magic = Le16(file, opt);
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) {
    return Fail(Parse::kNotPe, why,
                "optional header magic " + Hex(magic) + " is neither PE32 nor PE32+");
  }
  img.pe32_plus = magic == kMagicPe32Plus;
  // The fields up to the checksum sit at the same offsets in both kinds; the directory count and
  // the directories follow the wider image base and stack sizes of PE32+ 16 bytes later.
  const std::uint64_t count_at = img.pe32_plus ? 108 : 92;
  if (optional_size < count_at + 4)
    return Fail(Parse::kNotPe, why, "the optional header is too short");
  img.size_of_initialized_data = Le32(file, opt + 8);
  img.section_alignment = Le32(file, opt + 32);
  img.file_alignment = Le32(file, opt + 36);
  img.size_of_image = Le32(file, opt + 56);
  img.size_of_headers = Le32(file, opt + 60);
  img.checksum = Le32(file, opt + 64);
  const std::uint32_t dir_count = std::min(Le32(file, opt + count_at), kMaxDirectories);
  img.directories_offset = opt + count_at + 4;
  if (count_at + 4 + std::uint64_t{dir_count} * 8 > optional_size) {
    return Fail(Parse::kNotPe, why, "the data directories run past the optional header");
  }
  for (std::uint32_t i = 0; i < dir_count; ++i) {
    const std::uint64_t at = img.directories_offset + 8 * i;
    img.directories.push_back({Le32(file, at), Le32(file, at + 4)});
  }
  img.section_table_offset = opt + optional_size;
  if (img.section_table_offset + std::uint64_t{section_count} * kSectionHeaderSize > n) {
    return Fail(Parse::kCut, why, "the section table runs past the end of the file");
  }
  for (std::uint32_t i = 0; i < section_count; ++i) {
    const std::uint64_t at = img.section_table_offset + std::uint64_t{i} * kSectionHeaderSize;
    Section s;
    const char* name = reinterpret_cast<const char*>(file.data() + at);
    s.name.assign(name, strnlen(name, 8));
    s.virtual_size = Le32(file, at + 8);
    s.virtual_address = Le32(file, at + 12);
    s.raw_size = Le32(file, at + 16);
    s.raw_offset = Le32(file, at + 20);
    s.characteristics = Le32(file, at + 36);
    img.sections.push_back(std::move(s));
    img.by_address.push_back(i);
  }
  std::stable_sort(img.by_address.begin(), img.by_address.end(),
                   [&img](std::size_t a, std::size_t b) {
                     return img.sections[a].virtual_address < img.sections[b].virtual_address;
                   });
  *image = std::move(img);
  return Parse::kOk;
}

void ChecksumSum::Add(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  if (n == 0) return;
  if (length_ & 1) sum_ += std::uint64_t{bytes[i++]} << 8;  // the high byte of a started word
  // Two words at a time: 2^16 = 1 modulo 2^16 - 1, so summing 32-bit pieces and folding at the
  // end gives the same one's-complement sum as folding after every word.
  std::uint64_t s = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, bytes.data() + i, 4);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    s += w;
  }
  sum_ += s;
  if (i + 2 <= n) {
    sum_ += bytes[i] | (std::uint32_t{bytes[i + 1]} << 8);
    i += 2;
  }
  if (i < n) sum_ += bytes[i];  // the low byte of a word the next piece may finish
  length_ += n;
}

void ChecksumSum::AddZeros(std::uint64_t count) {
  length_ += count;
}

std::uint32_t ChecksumSum::Finish() const {
  std::uint64_t s = sum_;
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<std::uint32_t>(s + length_);
}

std::uint32_t Checksum(std::span<const std::uint8_t> file, std::uint64_t checksum_offset) {
  ChecksumSum sum;
  const std::uint64_t n = file.size();
  const std::uint64_t field = std::min(checksum_offset, n);
  const std::uint64_t after = std::min(field + 4, n);
  sum.Add(file.first(field));
  sum.AddZeros(after - field);
  sum.Add(file.subspan(after));
  return sum.Finish();
}

}  // namespace formats::pe
