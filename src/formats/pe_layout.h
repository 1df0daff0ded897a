// The PE layout that the reader and the writer use: offsets of the header, section table and
// resource directory fields, each counted from the start of its own structure, and the sizes of
// those structures. Only what this program reads or writes is named.
#pragma once

#include <cstdint>

namespace formats::pe::layout {

// The DOS header, at the start of the file.
namespace dos {
inline constexpr std::uint64_t kMagic = 0;        // "MZ"
inline constexpr std::uint64_t kPeOffset = 0x3C;  // u32: file offset of the PE signature
inline constexpr std::uint64_t kSize = 64;
static_assert(kPeOffset + 4 == kSize, "the PE offset is the DOS header's last field");
}  // namespace dos

// "PE\0\0", where the DOS header points; the COFF file header follows it.
inline constexpr std::uint64_t kSignatureSize = 4;

// The COFF file header.
namespace coff {
inline constexpr std::uint64_t kMachine = 0;              // u16
inline constexpr std::uint64_t kSectionCount = 2;         // u16: NumberOfSections
inline constexpr std::uint64_t kOptionalHeaderSize = 16;  // u16: SizeOfOptionalHeader
inline constexpr std::uint64_t kSize = 20;                // the optional header follows
static_assert(kOptionalHeaderSize + 2 + 2 == kSize, "SizeOfOptionalHeader, Characteristics, end");
}  // namespace coff

// The optional header. The fields up to the checksum sit at the same offsets in PE32 and PE32+;
// the wider image base and stack sizes of PE32+ move the directory count 16 bytes later.
namespace opt {
inline constexpr std::uint64_t kMagic = 0;  // u16: one of the two below
inline constexpr std::uint16_t kMagicPe32 = 0x10B;
inline constexpr std::uint16_t kMagicPe32Plus = 0x20B;
inline constexpr std::uint64_t kSizeOfInitializedData = 8;  // u32
inline constexpr std::uint64_t kSectionAlignment = 32;      // u32
inline constexpr std::uint64_t kFileAlignment = 36;         // u32
inline constexpr std::uint64_t kSizeOfImage = 56;           // u32
inline constexpr std::uint64_t kSizeOfHeaders = 60;         // u32
inline constexpr std::uint64_t kCheckSum = 64;              // u32: the PE checksum
inline constexpr std::uint64_t kDirectoryCountPe32 = 92;    // u32: NumberOfRvaAndSizes
inline constexpr std::uint64_t kDirectoryCountPe32Plus = 108;
inline constexpr std::uint32_t kMaxDirectories = 16;  // the data directories follow the count
static_assert(kCheckSum + 4 <= kDirectoryCountPe32, "the checksum lies in the shared part");
static_assert(kDirectoryCountPe32Plus == kDirectoryCountPe32 + 16, "PE32+ fields are wider");
}  // namespace opt

// One data directory: an RVA and a size (for the security directory a file offset and a size).
namespace data_directory {
inline constexpr std::uint64_t kRva = 0;   // u32
inline constexpr std::uint64_t kSize = 4;  // u32
inline constexpr std::uint64_t kEntrySize = 8;
static_assert(kSize + 4 == kEntrySize);
}  // namespace data_directory

// One section header of the section table, which follows the optional header.
namespace section {
inline constexpr std::uint64_t kName = 0;  // 8 bytes, zero-padded, no terminator when full
inline constexpr std::uint64_t kNameSize = 8;
inline constexpr std::uint64_t kVirtualSize = 8;       // u32
inline constexpr std::uint64_t kVirtualAddress = 12;   // u32
inline constexpr std::uint64_t kRawSize = 16;          // u32: SizeOfRawData
inline constexpr std::uint64_t kRawOffset = 20;        // u32: PointerToRawData
inline constexpr std::uint64_t kRelocations = 24;      // 12 bytes of relocation and line number
inline constexpr std::uint64_t kRelocationsSize = 12;  // pointers and counts, 0 in an image
inline constexpr std::uint64_t kCharacteristics = 36;  // u32
inline constexpr std::uint64_t kSize = 40;
static_assert(kName + kNameSize == kVirtualSize);
static_assert(kRelocations + kRelocationsSize == kCharacteristics);
static_assert(kCharacteristics + 4 == kSize);
}  // namespace section

// The resource tree: directories of entries, each entry leading to a directory or a data entry.
// Offsets inside the tree count from the start of the root directory.
namespace rsrc {
inline constexpr std::uint64_t kNamedCount = 12;     // u16: NumberOfNamedEntries, in the directory
inline constexpr std::uint64_t kIdCount = 14;        // u16: NumberOfIdEntries
inline constexpr std::uint64_t kDirectorySize = 16;  // its entries follow: named first, then ids
static_assert(kIdCount + 2 == kDirectorySize);

inline constexpr std::uint64_t kEntryId = 0;      // u32: a number, or kNamed and a name's offset
inline constexpr std::uint64_t kEntryTarget = 4;  // u32: kSubdirectory and a directory's offset,
                                                  // or a data entry's offset
inline constexpr std::uint64_t kEntrySize = 8;
static_assert(kEntryTarget + 4 == kEntrySize);
inline constexpr std::uint32_t kNamed = 0x80000000u;
inline constexpr std::uint32_t kSubdirectory = 0x80000000u;

inline constexpr std::uint64_t kDataRva = 0;       // u32: the datum's RVA (not a tree offset)
inline constexpr std::uint64_t kDataSize = 4;      // u32
inline constexpr std::uint64_t kDataCodepage = 8;  // u32; a reserved u32 follows
inline constexpr std::uint64_t kDataEntrySize = 16;
static_assert(kDataCodepage + 4 + 4 == kDataEntrySize);

// A name: u16 length in UTF-16 code units, then the units, no terminator.
inline constexpr std::uint64_t kNameLengthSize = 2;

inline constexpr int kLanguageLevel = 2;  // the tree's levels: 0 type, 1 name, 2 language
}  // namespace rsrc

}  // namespace formats::pe::layout
