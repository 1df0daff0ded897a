// The package of a Windows installer: its entries (resources of the named type "RT_RCDATA") and
// the CRC-32 table that covers every byte of them, read and checked from the installer's file
// alone, never through the system's loader. install.exe and mkinstall read a package with the
// same ReadPackage, so both call the same files damaged.
//
// The table is one resource of the named type kTableType, name kTableName (language 1049), so it
// can never collide with an entry that a script names. Layout (integers little-endian):
//
//   8 bytes   magic (kTableMagic)
//   u32       version (1)
//   u32       count of rows
//   rows      per package entry, in the order of the resource directory (Precedes by name, then
//             language ascending), each name once:
//               u32 crc      CRC-32 (IEEE, as Crc32) of the entry's bytes
//               u32 size     the entry's size in bytes
//               u64 unpacked for an LZW entry the bytes it unpacks to; for a plain one its size
//               u16 flags    bit 0: the entry is an LZW stream; other bits 0
//               u16 language
//               u16 name_len UTF-16 code units, 1 .. 65535
//               name_len code units of the name, UTF-16LE
//   u32       CRC-32 of every byte of the table before it
//
// Authenticode signing adds a certificate table after the sections and rewrites the PE checksum;
// it changes no resource, so a signed installer's table still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/pe_resources.h"

namespace formats::pe {

inline constexpr char16_t kPackageType[] = u"RT_RCDATA";
inline constexpr char16_t kTableType[] = u"RT_RCDATA_CRC32";
inline constexpr char16_t kTableName[] = u"TABLE";
inline constexpr char16_t kScriptName[] = u"RULES";  // the one entry every package carries
inline constexpr std::uint32_t kTableLanguage = 1049;
inline constexpr std::uint8_t kTableMagic[8] = {'I', 'N', 'S', 'T', 'C', 'R', 'C', 0x1A};
inline constexpr std::uint32_t kTableVersion = 1;

// The layout above as offsets, for the reader (pe_package.cpp) and the writer
// (pe_package_writer.cpp) alike: the header after the magic, and the fixed part of a row.
namespace table {
inline constexpr std::size_t kVersionAt = sizeof kTableMagic;  // u32
inline constexpr std::size_t kCountAt = kVersionAt + 4;        // u32
inline constexpr std::size_t kHeaderSize = kCountAt + 4;
inline constexpr std::size_t kRowCrc = 0;          // u32
inline constexpr std::size_t kRowSize = 4;         // u32
inline constexpr std::size_t kRowUnpacked = 8;     // u64
inline constexpr std::size_t kRowFlags = 16;       // u16
inline constexpr std::size_t kRowLanguage = 18;    // u16
inline constexpr std::size_t kRowNameLength = 20;  // u16, then the name's code units
inline constexpr std::size_t kRowFixed = 22;
inline constexpr std::size_t kTableCrcSize = 4;  // the table's own CRC, last
inline constexpr std::uint16_t kLzwFlag = 1;     // in flags
static_assert(kHeaderSize == 16 && kRowSize == kRowCrc + 4 && kRowUnpacked == kRowSize + 4 &&
              kRowFlags == kRowUnpacked + 8 && kRowLanguage == kRowFlags + 2 &&
              kRowNameLength == kRowLanguage + 2 && kRowFixed == kRowNameLength + 2);
}  // namespace table

// One row of the table.
struct TableRow {
  std::u16string name;
  std::uint32_t language = 0;
  std::uint32_t size = 0;
  std::uint32_t crc = 0;
  bool lzw = false;
  std::uint64_t unpacked = 0;  // as the layout says: the size itself for a plain entry

  friend bool operator==(const TableRow&, const TableRow&) = default;
};

// The row of an entry: its CRC-32 computed over data. unpacked is used for an LZW entry only.
TableRow RowFor(std::u16string name, std::uint32_t language, std::span<const std::uint8_t> data,
                bool lzw, std::uint64_t unpacked);

// The table's bytes for rows, in any order (sorted here). False, *why set, when a name is empty
// or longer than 65535 units, a name occurs twice, or there are 2^32 rows or more.
bool EncodeTable(std::vector<TableRow> rows, std::vector<std::uint8_t>* out, std::string* why);

// The rows of a table. False, *why one English line, when the magic, version or the table's own
// CRC do not hold, a row runs past the table, bytes follow the last row, a flag other than
// bit 0 is set, a name is empty, a plain entry's unpacked size differs from its size, or the
// rows are out of order or name an entry twice. Never throws except std::bad_alloc.
bool DecodeTable(std::span<const std::uint8_t> table, std::vector<TableRow>* rows,
                 std::string* why);

// One entry of a package as read from the file.
struct PackageEntry {
  std::u16string name;
  std::uint32_t language = 0;
  std::span<const std::uint8_t> data;  // a view into the file
  bool lzw = false;                    // from the table; false when there is none
  std::uint64_t unpacked = 0;          // from the table: see TableRow
};

enum class PackageStatus {
  kAbsent,     // no entry of the package type and no table: a stub
  kValid,      // every check held, every entry's CRC-32 included
  kUnchecked,  // entries but no table: made before mkinstall wrote one, or the table was lost
  kDamaged,    // a check failed: problem says which
};

struct Package {
  PackageStatus status = PackageStatus::kAbsent;
  std::vector<PackageEntry> entries;  // in directory order; empty when kDamaged or kAbsent
  std::string problem;                // kDamaged and kUnchecked: one English line
  std::uint32_t checksum = 0;         // the stored PE checksum (0: none)
  std::size_t resources = 0;          // leaves of the whole resource tree, the stub's own included
};

// Reads and checks the package of a Windows executable from its bytes: the headers and section
// table (ReadImage), the file's length against them (a cut file), the stored PE checksum when it
// is not 0, the resource tree with the bounded reader (ReadResources), then the package: each
// entry name once, the script entry RULES present, a stored PE checksum that is not 0, exactly
// one table that decodes, one row per entry and one entry per row with the same name,
// language and size, and the CRC-32 of every entry's bytes equal to its row's. The PE checksum
// covers the stub's own bytes, the table every byte of the package. kNotPe images are kDamaged.
// Never throws except std::bad_alloc.
Package ReadPackage(std::span<const std::uint8_t> file);

// How the running installer takes its own file, read by ReadPackage. kPackage: a kValid package,
// its entries used. kBareStub: no package, no table, and resources of its own (the stub always
// carries its manifest and icon): only then is the script read from the current folder.
// kDamaged, *problem one English line: everything else, a package without its table included
// (install.exe is always built together with its package, so it never meets an older one).
enum class OwnFile { kPackage, kBareStub, kDamaged };
OwnFile JudgeOwnFile(const Package& package, std::string* problem);

// The entry of that name in a package's entries (directory order), or nullptr: a binary search.
const PackageEntry* FindEntry(const std::vector<PackageEntry>& entries, const std::u16string& name);

}  // namespace formats::pe
