// The package appended to a Linux installer executable: the entries' data, an index and a fixed
// trailer, with a CRC-32 over all of it. Reading is defensive (hostile bytes never read out of
// bounds); writing streams entry by entry so that no more than one entry is held at a time.
//
// Layout (all integers little-endian; offsets counted from the package start P, the first byte
// after the stub executable):
//
//   P + 0                entry data, back to back in index order, no padding
//   P + index_offset     index: u32 count, then per entry a 28-byte record
//                          u64 offset   (from P; the first entry's is 0, each next one starts
//                                        where the previous one ends, the last ends at the index)
//                          u64 size     (bytes)
//                          u32 mode     (permission bits, 0: none stored)
//                          u16 language (1049 by default)
//                          u16 type_len, u16 name_len (each 1..255)
//                          u16 reserved (0)
//                        followed by type_len bytes of type and name_len bytes of name; the index
//                        ends exactly at the trailer
//   end - 40             trailer:
//                          u64 package_size (P to the end of the file, trailer included)
//                          u64 index_offset, u64 index_size
//                          u32 version (1)
//                          u32 crc      (CRC-32, IEEE, over P .. end - 12: data, index and the
//                                        trailer's fields before this one)
//                          8 bytes magic (kMagic)
//
// A (type, name) pair occurs at most once. Names and types are opaque bytes (CP1251 in practice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace formats::package {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kTrailerSize = 40;
inline constexpr std::size_t kRecordSize = 28;
inline constexpr std::size_t kMaxLabel = 255;  // longest type or name
inline constexpr std::uint16_t kDefaultLanguage = 1049;
// The trailer's last eight bytes.
inline constexpr std::uint8_t kMagic[8] = {0x7F, 'I', 'N', 'S', 'T', 'P', 'K', 0x1A};

// Where the fields of an index record lie, from the record's start.
namespace record {
inline constexpr std::size_t kOffset = 0;       // u64
inline constexpr std::size_t kSize = 8;         // u64
inline constexpr std::size_t kMode = 16;        // u32
inline constexpr std::size_t kLanguage = 20;    // u16
inline constexpr std::size_t kTypeLength = 22;  // u16
inline constexpr std::size_t kNameLength = 24;  // u16
inline constexpr std::size_t kReserved = 26;    // u16
static_assert(kReserved + 2 == kRecordSize);
}  // namespace record

// Where the fields of the trailer lie, from its start (end - kTrailerSize).
namespace trailer {
inline constexpr std::size_t kPackageSize = 0;  // u64
inline constexpr std::size_t kIndexOffset = 8;  // u64
inline constexpr std::size_t kIndexSize = 16;   // u64
inline constexpr std::size_t kVersion = 24;     // u32
inline constexpr std::size_t kCrc = 28;         // u32: covers everything before it
inline constexpr std::size_t kMagicAt = 32;     // 8 bytes: kMagic
static_assert(kMagicAt + sizeof package::kMagic == kTrailerSize);
}  // namespace trailer

// CRC-32 (IEEE 802.3, reflected, as zlib's crc32): continue from crc (0 to start) over data.
std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

struct Entry {
  std::string type;
  std::string name;
  std::uint16_t language = kDefaultLanguage;
  std::uint32_t mode = 0;
  std::uint64_t offset = 0;  // from the start of the whole file (not from P)
  std::uint64_t size = 0;
};

enum class Status {
  kAbsent,   // the file carries no package
  kValid,    // a package that passed every check
  kDamaged,  // a package (or bytes after the executable image) that failed a check
};

struct Package {
  Status status = Status::kAbsent;
  std::uint64_t start = 0;     // P: where the stub ends (the file size when absent)
  std::vector<Entry> entries;  // empty unless kValid
  std::string problem;         // for kDamaged: one English line saying which check failed
  // Positions in entries ordered by type, then name (bytewise, as memcmp orders them), each
  // position once: the lookup index that Find searches. Read fills it for every kValid package;
  // whoever changes entries afterwards must rebuild it (Index).
  std::vector<std::uint32_t> by_label;
};

// Reads the package at the end of file. image_end, when known, is where the executable image ends
// by its own headers (see ElfImageEnd): bytes after it without a valid trailer mean a damaged
// (truncated or overwritten) package rather than none. Every offset and size is checked against
// file before use, and the CRC is checked before the index is trusted. Never throws except
// std::bad_alloc.
Package Read(std::span<const std::uint8_t> file, std::optional<std::uint64_t> image_end = {});

// The entry of this type and exact name (any language) of a package whose by_label index is
// current, in O(log n) comparisons; nullptr when there is none.
const Entry* Find(const Package& package, std::string_view type, std::string_view name);

// by_label for entries. False when a (type, name) pair occurs twice or there are 2^32 entries
// or more (then by_label holds an unspecified order). Never throws except std::bad_alloc.
bool Index(const std::vector<Entry>& entries, std::vector<std::uint32_t>* by_label);

// The bytes of one entry of a kValid package read from the same file.
std::span<const std::uint8_t> Bytes(std::span<const std::uint8_t> file, const Entry& entry);

// Where an ELF executable's image ends by its own headers: the furthest end of its program
// headers' file contents, its sections' contents and its header tables. A header table counts at
// the extent the ELF header gives it even when the file ends before it (a cut file then ends
// before its image end); the records of a table that is not wholly in the file are not read.
// Nothing when file is no 64- or 32-bit little-endian ELF, a table's record size is too small for
// its class, or an extent overflows (then no image end is known).
std::optional<std::uint64_t> ElfImageEnd(std::span<const std::uint8_t> file);

// Writes a package after a stub that the caller has already written through out. Entries are
// written as they are added; Finish writes the index and the trailer.
class Writer {
 public:
  // out writes all bytes or returns false; a false makes every later call fail.
  using Output = std::function<bool(const std::uint8_t* data, std::size_t size)>;
  explicit Writer(Output out) : out_(std::move(out)) {}

  // Adds one entry. False when a label is empty or longer than kMaxLabel, the (type, name) pair
  // was added before, or out failed; *why says which.
  bool Add(const std::string& type, const std::string& name, std::uint16_t language,
           std::uint32_t mode, std::span<const std::uint8_t> data, std::string* why);
  // Adds one entry whose bytes come in pieces, so that none of it need be held whole: Begin
  // (which refuses what Add refuses), Append for each piece in order, End. No other call comes
  // between Begin and End. Append is false when out failed; End with *why set then.
  bool Begin(const std::string& type, const std::string& name, std::uint16_t language,
             std::uint32_t mode, std::string* why);
  bool Append(std::span<const std::uint8_t> data);
  bool End(std::string* why);
  // Writes the index and the trailer. False when out failed (*why set).
  bool Finish(std::string* why);

 private:
  bool Put(const std::uint8_t* data, std::size_t size);

  Output out_;
  bool failed_ = false;
  std::uint64_t written_ = 0;  // bytes written after the stub
  std::uint32_t crc_ = 0;
  std::vector<Entry> entries_;              // offsets from P here
  std::unordered_set<std::string> labels_;  // LabelKey of every entry added
};

}  // namespace formats::package
