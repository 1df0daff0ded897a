// Reading a resource tree defensively, and the order of its levels.
#include "formats/pe_resources.h"

#include <algorithm>
#include <vector>

#include "formats/bytes.h"
#include "formats/pe_layout.h"

namespace formats::pe {
namespace {

namespace rsrc = layout::rsrc;
using bytes::Load16;
using bytes::Load32;
using rsrc::kLanguageLevel;

// The offsets of the directories entered: open addressing over a table of a power of two slots,
// at most half full, so that each of a hostile tree's many directories costs O(1) (and the
// installer carries no tree container for it).
class OffsetSet {
 public:
  // False when at was in the set already.
  bool Insert(std::uint64_t at) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    return Put(at + 1);
  }

 private:
  // key is an offset plus one: 0 marks a free slot.
  bool Put(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;;
         i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++count_;
        return true;
      }
    }
  }
  void Grow() {
    std::vector<std::uint64_t> old(slots_.empty() ? 16 : 2 * slots_.size(), 0);
    old.swap(slots_);
    count_ = 0;
    for (std::uint64_t key : old) {
      if (key != 0) Put(key);
    }
  }

  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

// Walks the tree inside area, the resource section's bytes from the directory's start (offsets in
// the tree count from there). Every directory is entered once, so the work is bounded by the
// number of entries the area can hold, whatever the links say.
class TreeReader {
 public:
  TreeReader(std::span<const std::uint8_t> file, const Image& image,
             std::span<const std::uint8_t> area, std::vector<Resource>* out)
      : file_(file), image_(image), area_(area), out_(out) {}

  bool Directory(std::uint64_t at, int level, Resource path) {
    if (!seen_.Insert(at)) return Fail("a resource directory is reached twice (a loop)");
    if (!Fits(at, rsrc::kDirectorySize))
      return Fail("a resource directory lies outside the section");
    const std::uint64_t count =
        std::uint64_t{Load16(area_, at + rsrc::kNamedCount)} + Load16(area_, at + rsrc::kIdCount);
    if (!Fits(at + rsrc::kDirectorySize, count * rsrc::kEntrySize)) {
      return Fail("the entries of a resource directory run past the section");
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t entry = at + rsrc::kDirectorySize + i * rsrc::kEntrySize;
      ResourceId id;
      if (!Key(Load32(area_, entry + rsrc::kEntryId), &id)) return false;
      if (level == 0) path.type = id;
      if (level == 1) path.name = id;
      if (level == kLanguageLevel) {
        if (id.named) return Fail("a resource language is a name, not a number");
        path.language = id.number;
      }
      const std::uint32_t target = Load32(area_, entry + rsrc::kEntryTarget);
      if (target & rsrc::kSubdirectory) {
        if (level == kLanguageLevel) {
          return Fail("the resource tree is deeper than type, name and language");
        }
        if (!Directory(target & ~rsrc::kSubdirectory, level + 1, path)) return false;
      } else if (level != kLanguageLevel) {
        return Fail("a resource datum stands where a directory of names or languages belongs");
      } else if (!Leaf(target, path)) {
        return false;
      }
    }
    return true;
  }

  const std::string& problem() const { return problem_; }

 private:
  bool Fits(std::uint64_t at, std::uint64_t size) const {
    return at <= area_.size() && size <= area_.size() - at;
  }

  bool Fail(std::string text) {
    problem_ = std::move(text);
    return false;
  }

  bool Key(std::uint32_t field, ResourceId* id) {
    if (!(field & rsrc::kNamed)) {
      *id = ResourceId::Number(field);
      return true;
    }
    const std::uint64_t at = field & ~rsrc::kNamed;
    if (!Fits(at, rsrc::kNameLengthSize)) return Fail("a resource name lies outside the section");
    const std::uint64_t length = Load16(area_, at);
    const std::uint64_t units = at + rsrc::kNameLengthSize;
    if (!Fits(units, 2 * length)) return Fail("a resource name runs past the section");
    std::u16string name(length, u'\0');
    for (std::uint64_t i = 0; i < length; ++i) {
      name[i] = static_cast<char16_t>(Load16(area_, units + 2 * i));
    }
    *id = ResourceId::Name(std::move(name));
    return true;
  }

  bool Leaf(std::uint64_t at, Resource leaf) {
    if (!Fits(at, rsrc::kDataEntrySize))
      return Fail("a resource data entry lies outside the section");
    const std::uint32_t rva = Load32(area_, at + rsrc::kDataRva);
    const std::uint32_t size = Load32(area_, at + rsrc::kDataSize);
    const std::optional<std::uint64_t> offset = image_.Offset(rva, size);
    if (!offset) {
      return Fail("resource data at RVA " + std::to_string(rva) + " (" + std::to_string(size) +
                  " bytes) lies outside the file's sections");
    }
    leaf.codepage = Load32(area_, at + rsrc::kDataCodepage);
    leaf.data = file_.subspan(*offset, size);
    out_->push_back(std::move(leaf));
    return true;
  }

  std::span<const std::uint8_t> file_;
  const Image& image_;
  std::span<const std::uint8_t> area_;
  std::vector<Resource>* out_;
  OffsetSet seen_;  // offsets of the directories entered
  std::string problem_;
};

}  // namespace

// The system finds a resource by name through FindResource, which upper-cases a string name it
// is given and hands it to the loader; the loader binary-searches the first NumberOfNamedEntries
// entries of a level comparing UTF-16 code units, and the NumberOfIdEntries after them by number.
// So named entries come first, in ordinal order of their code units (an upper-cased query finds
// only names stored in upper case, which is why ours are), and numbered ones follow, ascending;
// a level out of this order makes the binary search miss entries that are there.
bool Precedes(const ResourceId& a, const ResourceId& b) {
  if (a.named != b.named) return a.named;
  if (a.named) return a.name < b.name;  // char16_t is unsigned: ordinal order
  return a.number < b.number;
}

bool ReadResources(std::span<const std::uint8_t> file, const Image& image,
                   std::vector<Resource>* tree, std::string* why) {
  tree->clear();
  const DataDirectory dir = image.directory(kResourceDirectory);
  if (dir.rva == 0 && dir.size == 0) return true;
  // The area: from the directory to the end of the bytes its section holds.
  std::span<const std::uint8_t> area;
  for (const Section& s : image.sections) {
    const std::uint32_t held =
        s.virtual_size == 0 ? s.raw_size : std::min(s.raw_size, s.virtual_size);
    if (dir.rva < s.virtual_address || dir.rva - s.virtual_address >= held) continue;
    const std::uint64_t start = std::uint64_t{s.raw_offset} + (dir.rva - s.virtual_address);
    const std::uint64_t end =
        std::min<std::uint64_t>(std::uint64_t{s.raw_offset} + held, file.size());
    if (start < end) area = file.subspan(start, end - start);
    break;
  }
  if (area.empty()) {
    if (why) *why = "the resource directory lies outside the file's sections";
    return false;
  }
  TreeReader reader(file, image, area, tree);
  if (!reader.Directory(0, 0, Resource{})) {
    tree->clear();
    if (why) *why = reader.problem();
    return false;
  }
  return true;
}

}  // namespace formats::pe
