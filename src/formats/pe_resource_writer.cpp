// Replacing types of a tree, and writing a resource tree into a stub: where the new section goes,
// its bytes, the patched headers and the checksum. The output is the stub's head (patched), then
// the section: the directory block built here, then each datum straight from its view.
#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "formats/bytes.h"
#include "formats/pe_layout.h"
#include "formats/pe_resources.h"

namespace formats::pe {
namespace {

namespace rsrc = layout::rsrc;
namespace section = layout::section;
using bytes::Load32;
using bytes::Store16;
using bytes::Store32;
using rsrc::kDataEntrySize;
using rsrc::kDirectorySize;
using rsrc::kEntrySize;

constexpr std::uint64_t kDataAlignment = 8;
constexpr std::uint32_t kResourceCharacteristics = 0x40000040;  // initialized data, readable

// Rounds v up to a multiple of a, which must not be zero: 13 with 8 gives 20 / 8 * 8 = 16, and 16
// stays 16.
constexpr std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) {
  return (v + a - 1) / a * a;
}
// A power of two shares no bit with its predecessor (512 & 511 is 0). Zero would pass that test
// too, so it is ruled out first.
constexpr bool PowerOfTwo(std::uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// The directory block of a sorted tree (root, then the name directories, then the language
// directories, then the data entries, then the names) and where each datum goes, counted from
// the section's start.
struct Layout {
  // Padded with zeros to a multiple of 8, so its size is also the offset of the first datum.
  std::vector<std::uint8_t> head;
  std::vector<std::uint64_t> data_at;  // per leaf
  // Ends at the last datum's last byte; the padding up to the file alignment is added by
  // WriteWithResources.
  std::uint64_t size = 0;              // of the whole section content
};

// One level's entries: [first, last) leaves share the key of this entry.
struct Group {
  std::size_t first, last;
};

// Splits a range into runs of equal keys. Leaves must be sorted, as only neighbours are compared,
// and the range must already share the keys of the levels above. Types 3, 3, 14 over [0, 3) at
// level 0 give {0, 2} and {2, 3}; an empty range gives no groups.
std::vector<Group> GroupBy(const std::vector<const Resource*>& leaves, std::size_t first,
                           std::size_t last, int level) {
  auto same = [level](const Resource& a, const Resource& b) {
    if (level == 0) return a.type == b.type;
    if (level == 1) return a.name == b.name;
    return a.language == b.language;
  };
  std::vector<Group> groups;
  for (std::size_t i = first; i < last;) {
    std::size_t j = i + 1;
    while (j < last && same(*leaves[i], *leaves[j])) ++j;
    groups.push_back({i, j});
    i = j;
  }
  return groups;
}

// Leaves must be sorted and free of duplicates. The first pass fixes where each part goes, the
// second fills in the links. With the format's 16-byte directories, 8-byte entries and 16-byte
// data entries, one leaf under the type name "AB" and a numbered name takes 3 * 24 = 72 bytes of
// directories, a data entry at 72 and the name at 88 to 94; its datum starts at 96.
bool MakeLayout(const std::vector<const Resource*>& leaves, std::uint32_t section_rva,
                Layout* layout, std::string* why) {
  // Pass 1: sizes. Directories are visited breadth-first: root, each type's name directory,
  // each name's language directory.
  struct Dir {
    std::size_t first, last;
    int level;
    std::uint64_t at = 0;
  };
  // The vector serves as the queue of the breadth-first visit. It grows while it is walked, so the
  // loop uses an index: a reference or iterator could dangle after push_back.
  std::vector<Dir> dirs{{0, leaves.size(), 0}};
  for (std::size_t d = 0; d < dirs.size(); ++d) {
    if (dirs[d].level == rsrc::kLanguageLevel) continue;
    for (const Group& g : GroupBy(leaves, dirs[d].first, dirs[d].last, dirs[d].level)) {
      dirs.push_back({g.first, g.last, dirs[d].level + 1});
    }
  }
  std::uint64_t at = 0;
  for (Dir& d : dirs) {
    d.at = at;
    at += kDirectorySize + kEntrySize * GroupBy(leaves, d.first, d.last, d.level).size();
  }
  const std::uint64_t data_entries_at = at;
  at += kDataEntrySize * leaves.size();
  // Maps a name to its offset in the section. Types and names share the map, so a type and a name
  // with the same text point at one stored string.
  std::map<std::u16string, std::uint64_t> names;  // each distinct name stored once
  for (const Resource* r : leaves) {
    for (const ResourceId* id : {&r->type, &r->name}) {
      if (!id->named || names.count(id->name)) continue;
      // The length is stored in 16 bits ahead of the text, so a longer name could not be written
      // down.
      if (id->name.size() > 0xFFFF) {
        if (why) *why = "a resource name is longer than 65535 characters";
        return false;
      }
      names[id->name] = at;
      at += rsrc::kNameLengthSize + 2 * id->name.size();
    }
  }
  layout->data_at.clear();
  at = AlignUp(at, kDataAlignment);
  const std::uint64_t head_size = at;
  for (const Resource* r : leaves) {
    layout->data_at.push_back(at);
    at = AlignUp(at + r->data.size(), kDataAlignment);
  }
  // No padding is counted after the last datum. Without leaves the section is just an empty root
  // directory.
  layout->size = leaves.empty() ? head_size : layout->data_at.back() + leaves.back()->data.size();
  // Checked before the second pass, which allocates the block and narrows offsets to 32 bits with
  // the top bit used as a flag.
  if (layout->size >= kMaxImageSize) {
    if (why) *why = "the resources come to 2 GB or more";
    return false;
  }

  // Pass 2: bytes. Entry offsets fit 31 bits because the whole section stays below 2 GB.
  std::vector<std::uint8_t>& h = layout->head;
  // Fields the second pass does not store, and the padding before the first datum, stay zero.
  h.assign(head_size, 0);
  std::size_t next_dir = 1;  // children were queued in the order their parents' entries are met
  for (std::size_t di = 0; di < dirs.size(); ++di) {
    const Dir& d = dirs[di];
    const std::vector<Group> groups = GroupBy(leaves, d.first, d.last, d.level);
    std::uint32_t named = 0;
    for (const Group& g : groups) {
      const Resource& r = *leaves[g.first];
      // Languages count as numbered. Sorting by Precedes put the named entries first, so the two
      // counts alone tell a reader where the numbered ones begin.
      named += (d.level == 0 ? r.type.named : d.level == 1 ? r.name.named : false) ? 1 : 0;
    }
    const std::uint64_t numbered = groups.size() - named;
    if (named > kMaxLevelEntries || numbered > kMaxLevelEntries) {
      if (why) *why = "a resource directory level has more than 65535 named or numbered entries";
      return false;
    }
    Store16(h, d.at + rsrc::kNamedCount, static_cast<std::uint16_t>(named));
    Store16(h, d.at + rsrc::kIdCount, static_cast<std::uint16_t>(numbered));
    for (std::size_t k = 0; k < groups.size(); ++k) {
      const std::uint64_t entry = d.at + kDirectorySize + kEntrySize * k;
      const Resource& r = *leaves[groups[k].first];
      // Null at the language level, where the key is the plain number in r.language.
      const ResourceId* id = d.level == 0 ? &r.type : d.level == 1 ? &r.name : nullptr;
      if (id && id->named) {
        Store32(h, entry + rsrc::kEntryId,
                rsrc::kNamed | static_cast<std::uint32_t>(names.at(id->name)));
      } else {
        Store32(h, entry + rsrc::kEntryId, id ? id->number : r.language);
      }
      if (d.level < rsrc::kLanguageLevel) {
        // Relies on this pass meeting the groups in the same order as the queueing loop. With two
        // types, the root's entries take dirs[1] and dirs[2], and the first type's names go on
        // from dirs[3].
        Store32(h, entry + rsrc::kEntryTarget,
                rsrc::kSubdirectory | static_cast<std::uint32_t>(dirs[next_dir++].at));
      } else {
        // Without duplicates a language group is exactly one leaf, so its first index is also the
        // index of its data entry.
        Store32(h, entry + rsrc::kEntryTarget,
                static_cast<std::uint32_t>(data_entries_at + kDataEntrySize * groups[k].first));
      }
    }
  }
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const std::uint64_t e = data_entries_at + kDataEntrySize * i;
    // Unlike the links above, which count from the section's start, this is an address in the
    // image. The sum fits 32 bits because the caller checked section_rva and the size check bounds
    // data_at, both below 2^31.
    Store32(h, e + rsrc::kDataRva, section_rva + static_cast<std::uint32_t>(layout->data_at[i]));
    Store32(h, e + rsrc::kDataSize, static_cast<std::uint32_t>(leaves[i]->data.size()));
    Store32(h, e + rsrc::kDataCodepage, leaves[i]->codepage);
  }
  for (const auto& [name, name_at] : names) {
    // The length counts UTF-16 units, not bytes, and no terminator follows the text.
    Store16(h, name_at, static_cast<std::uint16_t>(name.size()));
    for (std::size_t i = 0; i < name.size(); ++i) {
      Store16(h, name_at + rsrc::kNameLengthSize + 2 * i, name[i]);
    }
  }
  return true;
}

// The stub's last section when it is the resource section and may be rewritten in place: last by
// table, file offset and address, starting with the resource directory, and holding nothing that
// another data directory points at.
std::optional<std::size_t> InPlaceSection(const Image& img) {
  const DataDirectory res = img.directory(kResourceDirectory);
  if (img.sections.empty() || res.rva == 0) return std::nullopt;
  const std::size_t last = img.sections.size() - 1;
  const Section& s = img.sections[last];
  // Offsets in the tree count from the directory, while the layout counts from the section's
  // start, so the two must coincide for a rewrite in place.
  if (s.virtual_address != res.rva || s.raw_size == 0) return std::nullopt;
  // Every other section must lie wholly before it, in the file and in memory: what the rewrite
  // drops or moves is this section's bytes only.
  for (std::size_t i = 0; i < last; ++i) {
    const Section& o = img.sections[i];
    const std::uint64_t o_span = o.virtual_size != 0 ? o.virtual_size : o.raw_size;
    if (std::uint64_t{o.virtual_address} + o_span > s.virtual_address) return std::nullopt;
    if (o.raw_size > 0 && std::uint64_t{o.raw_offset} + o.raw_size > s.raw_offset)
      return std::nullopt;
  }
  // The larger of the two sizes is used, so a directory pointing into the tail that only one of
  // them covers still blocks the rewrite.
  const std::uint64_t end = std::uint64_t{s.virtual_address} + std::max(s.virtual_size, s.raw_size);
  for (std::size_t i = 0; i < img.directories.size(); ++i) {
    // The resource directory is the one being replaced, and the security directory holds a file
    // offset instead of an RVA, so neither can be judged by this address range.
    if (i == kResourceDirectory || i == kSecurityDirectory) continue;
    const DataDirectory d = img.directories[i];
    if (d.size > 0 && d.rva >= s.virtual_address && d.rva < end) return std::nullopt;
  }
  return last;
}

// Gives false back so that a refusal is a single return statement; why may be null.
bool Refuse(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

}  // namespace

bool ReplaceTypes(std::vector<Resource>* tree, std::vector<Resource> added, std::string* why) {
  auto key_less = [](const Resource& a, const Resource& b) {
    if (!(a.type == b.type)) return Precedes(a.type, b.type);
    if (!(a.name == b.name)) return Precedes(a.name, b.name);
    return a.language < b.language;
  };
  // Pointers are sorted instead of the leaves, so added keeps its order when it is appended below.
  std::vector<const Resource*> sorted;
  for (const Resource& r : added) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(), [&](auto* a, auto* b) { return key_less(*a, *b); });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    // In sorted order a leaf that is not less than its successor has the same key. This runs
    // before tree is touched, which keeps tree unchanged on failure.
    if (!key_less(*sorted[i - 1], *sorted[i])) {
      if (why) *why = "two new resources with the same type, name and language";
      return false;
    }
  }
  // Must come before the append: afterwards the new leaves would match their own types and be
  // erased, and added would already be moved from.
  std::erase_if(*tree, [&](const Resource& r) {
    return std::any_of(added.begin(), added.end(),
                       [&](const Resource& a) { return a.type == r.type; });
  });
  // Only the views move, so the bytes behind them must outlive the tree. The result is not sorted;
  // WriteWithResources does its own sorting.
  for (Resource& r : added) tree->push_back(std::move(r));
  return true;
}

// Works in three stages: check the stub and choose the section's place, lay out the tree and patch
// a copy of the headers, then stream the pieces. Refusals of the stub or tree come before the
// first call of out.
bool WriteWithResources(std::span<const std::uint8_t> stub, const std::vector<Resource>& tree,
                        const Output& out, std::string* why, std::uint64_t max_image) {
  // A caller can lower the limit but not raise it above kMaxImageSize.
  max_image = std::min(max_image, kMaxImageSize);
  Image img;
  std::string problem;
  switch (ReadImage(stub, &img, &problem)) {
    case Parse::kNotPe:
      return Refuse(why, "the stub is not a PE image: " + problem);
    case Parse::kCut:
      return Refuse(why, "the stub is cut: " + problem);
    case Parse::kOk:
      break;
  }
  if (img.directory(kSecurityDirectory).size != 0) {
    return Refuse(why,
                  "the stub is signed (it carries a certificate table): sign the installer, "
                  "not the stub");
  }
  // The entry is patched further down; in a shorter array that write would land on whatever
  // follows the directories.
  if (img.directories.size() <= kResourceDirectory) {
    return Refuse(why, "the stub's optional header has no resource data directory");
  }
  // PowerOfTwo also turns down zero, by which the AlignUp calls below would divide.
  if (!PowerOfTwo(img.file_alignment) || !PowerOfTwo(img.section_alignment) ||
      img.file_alignment > img.section_alignment) {
    return Refuse(why,
                  "the stub's file and section alignments are not powers of two, the first "
                  "no larger than the second");
  }
  // The ends of what the stub holds: in the file, and in memory (by its sections and by the size
  // it declares, whichever is larger, so that a new section overlaps nothing the loader maps).
  std::uint64_t raw_end = img.size_of_headers,
                va_end = AlignUp(std::max(img.size_of_headers, img.size_of_image),
                                 img.section_alignment);
  for (const Section& s : img.sections) {
    // A section without bytes in the file has no meaningful raw offset, so it must not push the
    // end out.
    if (s.raw_size > 0)
      raw_end = std::max<std::uint64_t>(raw_end, std::uint64_t{s.raw_offset} + s.raw_size);
    const std::uint64_t span = s.virtual_size != 0 ? s.virtual_size : s.raw_size;
    va_end =
        std::max(va_end, AlignUp(std::uint64_t{s.virtual_address} + span, img.section_alignment));
  }
  if (stub.size() < raw_end) {
    return Refuse(why, "the stub is cut: it is " + std::to_string(stub.size()) +
                           " bytes, its sections need " + std::to_string(raw_end));
  }
  // Past this check the stub ends exactly at raw_end, so cutting it at the last section's offset
  // loses that section's bytes and nothing else.
  if (stub.size() > raw_end) {
    return Refuse(why, "the stub has " + std::to_string(stub.size() - raw_end) +
                           " bytes after its last section (appended data or debug symbols)");
  }

  // Where the section goes.
  const std::optional<std::size_t> in_place = InPlaceSection(img);
  // slot is the file offset of the section header to write, keep the number of stub bytes copied
  // to the output, and old_raw the size of the section being replaced, zero when one is appended.
  std::uint64_t slot, raw_offset, rva, keep, old_raw = 0;
  std::uint32_t characteristics = kResourceCharacteristics;
  if (in_place) {
    const Section& s = img.sections[*in_place];
    slot = img.section_table_offset + kSectionHeaderSize * *in_place;
    raw_offset = keep = s.raw_offset;
    rva = s.virtual_address;
    old_raw = s.raw_size;
    characteristics = s.characteristics;
  } else {
    slot = img.section_table_offset + kSectionHeaderSize * img.sections.size();
    // A new header must end before the headers' end and before the first section's data. With a
    // table at 0x178 and three 40-byte headers, slot is 0x1F0 and the new header ends at 0x218:
    // too far for data at 0x200, fine for 0x400.
    std::uint64_t first_raw = img.size_of_headers;
    for (const Section& s : img.sections) {
      if (s.raw_size > 0) first_raw = std::min<std::uint64_t>(first_raw, s.raw_offset);
    }
    // The bound is tested first, which keeps the scan inside the stub. Bytes other than zero mean
    // the space is in use, so it is not overwritten.
    const bool room = slot + kSectionHeaderSize <= first_raw &&
                      std::all_of(stub.begin() + slot, stub.begin() + slot + kSectionHeaderSize,
                                  [](std::uint8_t b) { return b == 0; });
    if (!room) {
      return Refuse(why,
                    "the stub has no room for one more section header before its first "
                    "section's data");
    }
    keep = stub.size();
    // The gap is filled with zeros on output: an end at 0x1234 with alignment 0x200 gives 0x1400,
    // so 0x1CC zeros.
    raw_offset = AlignUp(raw_end, img.file_alignment);
    rva = va_end;
  }

  std::vector<const Resource*> leaves;
  for (const Resource& r : tree) leaves.push_back(&r);
  std::stable_sort(leaves.begin(), leaves.end(), [](const Resource* a, const Resource* b) {
    if (!(a->type == b->type)) return Precedes(a->type, b->type);
    if (!(a->name == b->name)) return Precedes(a->name, b->name);
    return a->language < b->language;
  });
  // Duplicates would fall into one language group, and only the first leaf's data entry would be
  // linked.
  for (std::size_t i = 1; i < leaves.size(); ++i) {
    const Resource& a = *leaves[i - 1];
    const Resource& b = *leaves[i];
    if (a.type == b.type && a.name == b.name && a.language == b.language) {
      return Refuse(why, "two resources with the same type, name and language");
    }
  }
  Layout layout;
  // Tested before rva is narrowed to 32 bits for MakeLayout.
  if (rva >= max_image) return Refuse(why, "the stub's image is too large for one more section");
  if (!MakeLayout(leaves, static_cast<std::uint32_t>(rva), &layout, why)) return false;
  // For 5000 bytes at RVA 20480 with alignments 512 and 4096, the file holds 5120 bytes and the
  // image ends at 28672.
  const std::uint64_t raw_size = AlignUp(layout.size, img.file_alignment);
  const std::uint64_t image_size = AlignUp(rva + layout.size, img.section_alignment);
  if (raw_offset + raw_size >= max_image || image_size >= max_image) {
    return Refuse(why, "the installer would be " + std::to_string(raw_offset + raw_size) +
                           " bytes with an image of " + std::to_string(image_size) +
                           " bytes; a Windows executable must stay below " +
                           std::to_string(max_image) + " bytes (its sizes are 32-bit)");
  }

  // The stub's head with the headers patched.
  std::vector<std::uint8_t> head(stub.begin(), stub.begin() + keep);
  const std::uint64_t opt = img.optional_header_offset;
  // In place, the section count and the header's existing name stay as they are.
  if (!in_place) {
    Store16(head, img.file_header_offset + layout::coff::kSectionCount,
            static_cast<std::uint16_t>(img.sections.size() + 1));
    const char name[section::kNameSize] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + section::kNameSize, head.begin() + slot + section::kName);
  }
  // The virtual size is the exact content length, while the raw size below includes the padding to
  // the file alignment.
  Store32(head, slot + section::kVirtualSize, static_cast<std::uint32_t>(layout.size));
  Store32(head, slot + section::kVirtualAddress, static_cast<std::uint32_t>(rva));
  Store32(head, slot + section::kRawSize, static_cast<std::uint32_t>(raw_size));
  Store32(head, slot + section::kRawOffset, static_cast<std::uint32_t>(raw_offset));
  std::fill_n(head.begin() + slot + section::kRelocations, section::kRelocationsSize, 0);
  Store32(head, slot + section::kCharacteristics, characteristics);
  const std::uint64_t initialized_at = opt + layout::opt::kSizeOfInitializedData;
  // The old section's share is swapped for the new one: 10000 with 4096 replaced by 5120 gives
  // 11024. The amount subtracted is capped at the field's value, so a stub that declares too
  // little cannot wrap the unsigned result.
  const std::uint64_t initialized = std::uint64_t{Load32(head, initialized_at)} -
                                    std::min<std::uint64_t>(old_raw, Load32(head, initialized_at)) +
                                    raw_size;
  Store32(head, initialized_at,
          static_cast<std::uint32_t>(std::min<std::uint64_t>(initialized, 0xFFFFFFFFu)));
  Store32(head, opt + layout::opt::kSizeOfImage, static_cast<std::uint32_t>(image_size));
  const std::uint64_t res_dir =
      img.directories_offset + layout::data_directory::kEntrySize * kResourceDirectory;
  Store32(head, res_dir + layout::data_directory::kRva, static_cast<std::uint32_t>(rva));
  Store32(head, res_dir + layout::data_directory::kSize, static_cast<std::uint32_t>(layout.size));
  // The checksum is defined with its own field taken as zero, so an old value must be cleared
  // before summing.
  Store32(head, img.checksum_offset(), 0);

  // The output in pieces, walked twice: once to sum, once to write.
  static constexpr std::array<std::uint8_t, 4096> kZeros{};
  // Emits head, gap, directory block, data and final padding, in file order, and stops at the
  // first false. An empty datum gives emit an empty span.
  auto walk = [&](const auto& emit) {
    auto zeros = [&](std::uint64_t count) {
      while (count > 0) {
        // Long runs go out in blocks: 5000 zeros become 4096 and then 904.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
        if (!emit(std::span<const std::uint8_t>(kZeros.data(), n))) return false;
        count -= n;
      }
      return true;
    };
    if (!emit(std::span<const std::uint8_t>(head)) || !zeros(raw_offset - keep) ||
        !emit(std::span<const std::uint8_t>(layout.head))) {
      return false;
    }
    // Counts from the section's start, as data_at does. The layout places data in ascending order,
    // so the subtraction below cannot go under zero.
    std::uint64_t at = layout.head.size();
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      if (!zeros(layout.data_at[i] - at) || !emit(leaves[i]->data)) return false;
      at = layout.data_at[i] + leaves[i]->data.size();
    }
    return zeros(raw_size - at);
  };
  ChecksumSum sum;
  walk([&sum](std::span<const std::uint8_t> piece) {
    sum.Add(piece);
    return true;
  });
  // walk holds head by reference, so the second pass sends the header with the checksum filled in.
  Store32(head, img.checksum_offset(), sum.Finish());
  // Pieces taken before a failure are already with the receiver; discarding them is up to the
  // caller.
  if (!walk(out)) return Refuse(why, "the output could not be written");
  return true;
}

}  // namespace formats::pe
