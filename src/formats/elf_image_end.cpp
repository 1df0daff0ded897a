// Where an ELF executable's image ends by its own headers, which tells a Linux stub without a
// package from a package cut short (see package.h).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/bytes.h"
#include "formats/package.h"

namespace formats::package {
namespace {

// Where one ELF class keeps the fields read here: in the ELF header, in a program header and in
// a section header. Addresses and offsets are words: 8 bytes in the 64-bit class, 4 in the 32-bit.
struct ElfClass {
  std::uint64_t word;                                        // bytes of an offset or size
  std::uint64_t header_size;                                 // the ELF header's, at least
  std::uint64_t phoff, shoff;                                // words: the header tables' offsets
  std::uint64_t ehsize, phentsize, phnum, shentsize, shnum;  // u16 each
  std::uint64_t ph_offset, ph_filesz;                        // words, in a program header
  std::uint64_t sh_type, sh_offset, sh_size;                 // u32, word, word, in a section header
  std::uint64_t min_ph, min_sh;                              // the smallest sound record sizes
};
constexpr ElfClass kElf64{8, 64, 32, 40, 52, 54, 56, 58, 60, 8, 32, 4, 24, 32, 56, 64};
constexpr ElfClass kElf32{4, 52, 28, 32, 40, 42, 44, 46, 48, 4, 16, 4, 16, 20, 32, 40};
static_assert(kElf64.shnum + 2 + 2 == kElf64.header_size, "e_shnum, e_shstrndx, end");
static_assert(kElf32.shnum + 2 + 2 == kElf32.header_size, "e_shnum, e_shstrndx, end");
static_assert(kElf64.ph_filesz + 8 + 8 + 8 == kElf64.min_ph, "p_filesz, p_memsz, p_align, end");
static_assert(kElf32.ph_filesz + 4 * 4 == kElf32.min_ph, "p_filesz, p_memsz, p_flags, p_align");

constexpr std::uint64_t kShtNull = 0;    // the reserved first section record
constexpr std::uint64_t kShtNobits = 8;  // a section that occupies no file bytes

std::uint64_t Word(const ElfClass& c, std::span<const std::uint8_t> b, std::uint64_t at) {
  return c.word == 8 ? bytes::Load64(b, at) : bytes::Load32(b, at);
}

}  // namespace

std::optional<std::uint64_t> ElfImageEnd(std::span<const std::uint8_t> file) {
  // e_ident: magic, class (1: 32-bit, 2: 64-bit), data (1: little-endian).
  if (file.size() < kElf32.header_size ||
      std::memcmp(file.data(),
                  "\x7F"
                  "ELF",
                  4) != 0 ||
      file[5] != 1) {
    return std::nullopt;
  }
  const bool is64 = file[4] == 2;
  if (!is64 && file[4] != 1) return std::nullopt;
  const ElfClass& c = is64 ? kElf64 : kElf32;
  if (file.size() < c.header_size) return std::nullopt;
  const std::uint64_t phoff = Word(c, file, c.phoff);
  const std::uint64_t shoff = Word(c, file, c.shoff);
  const std::uint64_t ehsize = bytes::Load16(file, c.ehsize);
  const std::uint64_t phentsize = bytes::Load16(file, c.phentsize);
  const std::uint64_t phnum = bytes::Load16(file, c.phnum);
  const std::uint64_t shentsize = bytes::Load16(file, c.shentsize);
  const std::uint64_t shnum = bytes::Load16(file, c.shnum);
  std::uint64_t end = ehsize;
  // Header tables are at most 2^16 records of 2^16 bytes; contents are checked before adding.
  auto extend = [&](std::uint64_t offset, std::uint64_t length) {
    if (offset > UINT64_MAX - length) return false;
    end = std::max(end, offset + length);
    return true;
  };
  const std::uint64_t size = file.size();
  // A header table counts with its whole declared extent even where the file ends before it: an
  // executable shorter than its own headers say was cut (the section table usually comes last).
  // Its records are read only when the whole table lies inside the file.
  if (phnum != 0) {
    if (phentsize < c.min_ph || !extend(phoff, phnum * phentsize)) return std::nullopt;
    if (phoff + phnum * phentsize <= size) {
      for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint64_t ph = phoff + i * phentsize;
        if (!extend(Word(c, file, ph + c.ph_offset), Word(c, file, ph + c.ph_filesz))) {
          return std::nullopt;
        }
      }
    }
  }
  // With 2^16 sections or more e_shnum is 0 and the count is kept in the first record, which is
  // then still there: at least that one record counts.
  const std::uint64_t sh_records = shnum != 0 ? shnum : shoff != 0 ? 1 : 0;
  if (sh_records != 0) {
    if (shentsize < c.min_sh || !extend(shoff, sh_records * shentsize)) return std::nullopt;
    if (shoff + sh_records * shentsize <= size) {
      for (std::uint64_t i = 0; i < sh_records; ++i) {
        const std::uint64_t sh = shoff + i * shentsize;
        const std::uint64_t type = bytes::Load32(file, sh + c.sh_type);
        // The reserved first record (whose size may hold the section count) and SHT_NOBITS
        // sections occupy no file bytes.
        if ((i == 0 && type == kShtNull) || type == kShtNobits) continue;
        if (!extend(Word(c, file, sh + c.sh_offset), Word(c, file, sh + c.sh_size))) {
          return std::nullopt;
        }
      }
    }
  }
  return end;
}

}  // namespace formats::package
