// The resource tree of a Windows executable: read from its resource section, entries replaced,
// and written back as a new resource section with the headers and checksum made right. Pure code
// over bytes: the writer streams the result through a callback and holds no copy of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "formats/pe_image.h"

namespace formats::pe {

// A key of one directory level: a UTF-16 name or a number.
struct ResourceId {
  bool named = false;
  std::u16string name;       // when named
  std::uint32_t number = 0;  // when not

  static ResourceId Name(std::u16string text) { return {true, std::move(text), 0}; }
  static ResourceId Number(std::uint32_t n) { return {false, {}, n}; }
  friend bool operator==(const ResourceId&, const ResourceId&) = default;
};

// The order of one directory level that the system's lookup relies on: named entries first, by
// their UTF-16 code units, then numbered entries ascending.
bool Precedes(const ResourceId& a, const ResourceId& b);

// One leaf of the tree: type -> name -> language -> data.
struct Resource {
  ResourceId type;
  ResourceId name;
  std::uint32_t language = 0;
  std::uint32_t codepage = 0;
  std::span<const std::uint8_t> data;  // not owned: a view into the file or the caller's bytes
};

// A directory counts its named entries and its numbered entries in 16 bits each, so one level holds
// at most this many of either kind.
inline constexpr std::size_t kMaxLevelEntries = 0xFFFF;

// Sizes and offsets in a PE image are 32-bit, and the loader takes no image of 2 GB or more.
inline constexpr std::uint64_t kMaxImageSize = std::uint64_t{1} << 31;

// Reads the resource tree of file, whose headers image describes (ReadImage kOk). An image
// without a resource directory gives an empty tree. Data views point into file. False, *why set,
// when the tree is not the three levels type, name, language; when a directory, entry, name or
// datum lies outside the section's bytes; when a directory is reached twice (a loop or a shared
// subtree); or when a language is named. Never throws except std::bad_alloc.
bool ReadResources(std::span<const std::uint8_t> file, const Image& image,
                   std::vector<Resource>* tree, std::string* why);

// Removes from tree every leaf whose type is the type of some leaf of added, then appends added:
// each type that added carries is replaced whole. False (tree unchanged, *why set) when added
// holds the same type, name and language twice.
bool ReplaceTypes(std::vector<Resource>* tree, std::vector<Resource> added, std::string* why);

// Receives the output in order; returns false when it could not take all of it.
using Output = std::function<bool(std::span<const std::uint8_t>)>;

// Writes stub with tree as its resources. When the stub's resource section is its last section
// (by table, file offset and address) and holds nothing else, that section is rewritten in place;
// otherwise a new section ".rsrc" is appended after the last one. The data directory, the section
// table, NumberOfSections, SizeOfImage, SizeOfInitializedData and the checksum are updated; every
// other byte of the stub is written as it was. Every level of the written tree is in Precedes
// order; data is 8-byte aligned.
//
// Refuses (false, nothing written, *why one English line) a stub that is no PE image or is cut;
// a signed stub (it has a certificate table); bytes after the last section (an overlay); no room
// for one more section header when one is needed; alignments that are not powers of two; a tree
// with the same type, name and language twice, a name longer than 65535 units or a level of more
// than 65535 named or numbered entries; and a result whose file or image would reach max_image
// (kMaxImageSize at most). False with *why also when out fails, after a partial write.
bool WriteWithResources(std::span<const std::uint8_t> stub, const std::vector<Resource>& tree,
                        const Output& out, std::string* why,
                        std::uint64_t max_image = kMaxImageSize);

}  // namespace formats::pe
