// A Windows executable (PE32+ or PE32) read from its bytes: headers, data directories and the
// section table, every offset and size checked against the file; the PE checksum; and the
// integrity check that the installer runs on its own file at start.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/pe_layout.h"

namespace formats::pe {

// Data directory indexes used here.
inline constexpr std::size_t kResourceDirectory = 2;
inline constexpr std::size_t kSecurityDirectory = 4;  // Authenticode certificates (a file offset)

inline constexpr std::size_t kSectionHeaderSize = layout::section::kSize;

struct DataDirectory {
  std::uint32_t rva = 0;  // a file offset, not an RVA, for the security directory
  std::uint32_t size = 0;
};

struct Section {
  std::string name;  // up to 8 bytes, trailing zeros dropped
  std::uint32_t virtual_size = 0;
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t characteristics = 0;
};

// What the headers say. Offsets are file offsets of the fields, for patching.
struct Image {
  std::uint64_t file_size = 0;  // of the bytes the headers were read from
  bool pe32_plus = true;
  std::uint16_t machine = 0;
  std::uint64_t file_header_offset = 0;      // COFF file header (just after "PE\0\0")
  std::uint64_t optional_header_offset = 0;  // optional header (its magic)
  std::uint64_t section_table_offset = 0;
  std::uint64_t directories_offset = 0;  // the first data directory
  std::uint32_t section_alignment = 0;
  std::uint32_t file_alignment = 0;
  std::uint32_t size_of_initialized_data = 0;
  std::uint32_t size_of_image = 0;
  std::uint32_t size_of_headers = 0;
  std::uint32_t checksum = 0;
  std::vector<DataDirectory> directories;  // NumberOfRvaAndSizes of them, at most 16
  std::vector<Section> sections;
  // Indexes into sections by ascending virtual address (filled by ReadImage), so that Offset
  // costs a binary search however many sections a hostile file declares.
  std::vector<std::size_t> by_address;

  // File offset of the stored checksum.
  std::uint64_t checksum_offset() const { return optional_header_offset + layout::opt::kCheckSum; }
  // The directory at index, or an empty one when the image has fewer.
  DataDirectory directory(std::size_t index) const {
    return index < directories.size() ? directories[index] : DataDirectory{};
  }
  // How long the file must be by its headers: the headers, every section's raw data and the
  // certificate table.
  std::uint64_t FileExtent() const;
  // The file offset of the RVA range [rva, rva + size) when it lies wholly inside the raw data
  // (bytes the file holds, not zero fill, up to the virtual size) of the section with the highest
  // address not above rva; nothing otherwise. Sections of a sound image do not overlap, so that
  // is the one section that can hold it.
  std::optional<std::uint64_t> Offset(std::uint32_t rva, std::uint32_t size) const;
};

enum class Parse {
  kOk,     // headers and section table read; section data may still lie past the end
  kNotPe,  // not a PE image: no "MZ", no "PE\0\0", an optional header of another kind
  kCut,    // a PE image whose headers or section table run past the end of the file
};

// True when file starts with "MZ" and holds "PE\0\0" where its DOS header points: a Windows
// executable by its own claim (ReadImage says whether the rest holds up).
bool HasPeSignature(std::span<const std::uint8_t> file);

// Reads the headers of file. The DOS header, PE signature, file header, optional header, data
// directories and section table must lie inside the file and inside SizeOfOptionalHeader where
// that applies; section raw data is not required to (FileExtent says how long the file should be).
// On kNotPe and kCut, *why (when given) gets one English line. Never throws except std::bad_alloc.
Parse ReadImage(std::span<const std::uint8_t> file, Image* image, std::string* why);

// One's-complement sum of little-endian 16-bit words, carries folded, fed in pieces: the PE
// checksum of a file that is only ever held in parts. Pieces may have odd lengths; the word
// boundaries follow the total offset.
class ChecksumSum {
 public:
  void Add(std::span<const std::uint8_t> bytes);
  void AddZeros(std::uint64_t count);
  // The folded 16-bit sum plus the byte count, modulo 2^32.
  std::uint32_t Finish() const;

 private:
  std::uint64_t sum_ = 0;     // unfolded: fits 2^32 words of 2^16 before it could overflow
  std::uint64_t length_ = 0;  // bytes added; its parity says whether a high byte is next
};

// The standard PE checksum (as the system's CheckSumMappedFile): 16-bit one's-complement-style
// sum of the file's words with carries folded, the 4 bytes at checksum_offset taken as zero,
// an odd last byte as a word of its own, plus the file length.
std::uint32_t Checksum(std::span<const std::uint8_t> file, std::uint64_t checksum_offset);

enum class Integrity { kNotPe, kNoChecksum, kValid, kDamaged };
// kNotPe: not a PE image we understand; kNoChecksum: stored checksum 0 (a stub without a
// package: nothing to check); kValid: the stored checksum equals Checksum(); kDamaged: it does
// not, or the file is shorter than its headers and sections say (a cut installer). *why gets
// one English line for kDamaged and kNotPe. A certificate table appended by Authenticode
// signing counts as part of the file (the signer rewrites the checksum over it).
Integrity CheckIntegrity(std::span<const std::uint8_t> file, std::string* why);

}  // namespace formats::pe
