// The resource tree: the fixture stubs' own resources read, written back unchanged (in place and as
// an appended section), package entries added and found the way the system's loader looks them
// up, an installer used as a stub, and one table of damaged stubs and trees each refused.
#include "formats/pe_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "formats/pe_fixture.h"

namespace formats::pe {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get16(const Bytes& b, std::uint64_t at) {
  return b.at(at) | (b.at(at + 1) << 8);
}
std::uint32_t Get32(const Bytes& b, std::uint64_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}
void Put32(Bytes& b, std::uint64_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

const ResourceId kPackageType = ResourceId::Name(u"RT_RCDATA");

Image Headers(const Bytes& file) {
  Image image;
  std::string why;
  EXPECT_EQ(ReadImage(file, &image, &why), Parse::kOk) << why;
  return image;
}

std::vector<Resource> Tree(const Bytes& file) {
  std::vector<Resource> tree;
  std::string why;
  EXPECT_TRUE(ReadResources(file, Headers(file), &tree, &why)) << why;
  return tree;
}

std::optional<Bytes> Write(const Bytes& stub, const std::vector<Resource>& tree, std::string* why,
                           std::uint64_t max_image = kMaxImageSize) {
  Bytes out;
  const bool ok = WriteWithResources(
      stub, tree,
      [&out](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
      },
      why, max_image);
  if (!ok) {
    EXPECT_TRUE(out.empty()) << "a refusal wrote " << out.size() << " bytes";
    return std::nullopt;
  }
  return out;
}

const Resource* Find(const std::vector<Resource>& tree, const ResourceId& type,
                     const ResourceId& name) {
  for (const Resource& r : tree) {
    if (r.type == type && r.name == name) return &r;
  }
  return nullptr;
}

// Two trees hold the same leaves with the same bytes, in any order.
void ExpectSameTree(const std::vector<Resource>& got, const std::vector<Resource>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (const Resource& w : want) {
    const Resource* g = Find(got, w.type, w.name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->language, w.language);
    EXPECT_EQ(g->codepage, w.codepage);
    EXPECT_EQ(Bytes(g->data.begin(), g->data.end()), Bytes(w.data.begin(), w.data.end()));
  }
}

// The written file's resource section seen as the system's loader sees it.
class Loader {
 public:
  explicit Loader(const Bytes& file) : file_(file) {
    const Image image = Headers(file);
    const DataDirectory dir = image.directory(kResourceDirectory);
    base_ = *image.Offset(dir.rva, dir.size);
  }

  // One level's lookup: the query upper-cased (ASCII and Russian letters here), then a binary
  // search over the named entries for a name or over the numbered ones after them for a number.
  std::optional<std::uint32_t> Lookup(std::uint32_t dir, const ResourceId& query) const {
    const std::uint32_t named = Get16(file_, base_ + dir + 12);
    const std::uint32_t ids = Get16(file_, base_ + dir + 14);
    std::u16string upper = query.name;
    for (char16_t& c : upper) {
      if ((c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я')) c = static_cast<char16_t>(c - 32);
    }
    std::uint32_t lo = query.named ? 0 : named, hi = query.named ? named : named + ids;
    while (lo < hi) {
      const std::uint32_t mid = (lo + hi) / 2;
      const std::uint64_t entry = base_ + dir + 16 + 8 * mid;
      const int c =
          query.named
              ? Compare(upper, Get32(file_, entry))
              : (query.number < Get32(file_, entry) ? -1 : query.number > Get32(file_, entry));
      if (c == 0) return Get32(file_, entry + 4) & 0x7FFFFFFFu;
      if (c < 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    return std::nullopt;
  }

  // Finds type and name, then takes the first language, as FindResource without a language.
  std::optional<Bytes> Find(const ResourceId& type, const ResourceId& name) const {
    const auto names = Lookup(0, type);
    if (!names) return std::nullopt;
    const auto languages = Lookup(*names, name);
    if (!languages) return std::nullopt;
    const std::uint32_t entry = Get32(file_, base_ + *languages + 16 + 4);
    const Image image = Headers(file_);
    const std::uint32_t size = Get32(file_, base_ + entry + 4);
    const auto at = image.Offset(Get32(file_, base_ + entry), size);
    if (!at) return std::nullopt;
    return Bytes(file_.begin() + static_cast<std::ptrdiff_t>(*at),
                 file_.begin() + static_cast<std::ptrdiff_t>(*at + size));
  }

  // Every directory's named entries precede its numbered ones, each run strictly ascending.
  void ExpectOrdered(std::uint32_t dir = 0, int level = 0) const {
    const std::uint32_t named = Get16(file_, base_ + dir + 12);
    const std::uint32_t ids = Get16(file_, base_ + dir + 14);
    for (std::uint32_t i = 0; i < named + ids; ++i) {
      const std::uint64_t entry = base_ + dir + 16 + 8 * i;
      const std::uint32_t key = Get32(file_, entry);
      EXPECT_EQ((key >> 31) != 0, i < named) << "entry " << i << " of directory " << dir;
      if (i > 0 && i != named) {
        const std::uint32_t prev = Get32(file_, entry - 8);
        if (i < named) {
          EXPECT_LT(Compare(Name(prev), key), 0) << "names out of order in directory " << dir;
        } else {
          EXPECT_LT(prev, key) << "numbers out of order in directory " << dir;
        }
      }
      if (level < 2) ExpectOrdered(Get32(file_, entry + 4) & 0x7FFFFFFFu, level + 1);
    }
  }

 private:
  std::u16string Name(std::uint32_t key) const {
    const std::uint64_t at = base_ + (key & 0x7FFFFFFFu);
    std::u16string s;
    for (std::uint32_t i = 0; i < Get16(file_, at); ++i)
      s += static_cast<char16_t>(Get16(file_, at + 2 + 2 * i));
    return s;
  }
  int Compare(const std::u16string& query, std::uint32_t key) const {
    const std::u16string stored = Name(key);
    return query < stored ? -1 : query > stored ? 1 : 0;
  }

  const Bytes& file_;
  std::uint64_t base_ = 0;
};

TEST(PeResources, ReadsTheStubsOwnResources) {
  const Bytes stub = PeFixture("stub.exe");
  const std::vector<Resource> tree = Tree(stub);
  const Bytes bmp = PeFixture("stub.bmp"), ico = PeFixture("stub.ico");
  const Bytes manifest = PeFixture("stub.manifest");
  struct Want {
    ResourceId type, name;
    std::size_t size;
    Bytes bytes;  // when known from the source files
  } wants[] = {
      {ResourceId::Number(2), ResourceId::Name(u"LOGO"), 184, Bytes(bmp.begin() + 14, bmp.end())},
      {ResourceId::Number(3), ResourceId::Number(1), 1128, Bytes(ico.begin() + 22, ico.end())},
      {ResourceId::Number(10), ResourceId::Number(7), 41, {}},
      {ResourceId::Number(14), ResourceId::Number(1), 20, {}},
      {ResourceId::Number(16), ResourceId::Number(1), 336, {}},
      {ResourceId::Number(24), ResourceId::Number(1), manifest.size(), manifest},
  };
  ASSERT_EQ(tree.size(), std::size(wants));
  for (const Want& w : wants) {
    const Resource* r = Find(tree, w.type, w.name);
    ASSERT_NE(r, nullptr) << w.type.number;
    EXPECT_EQ(r->language, 1033u);
    EXPECT_EQ(r->data.size(), w.size) << w.type.number;
    if (!w.bytes.empty()) {
      EXPECT_EQ(Bytes(r->data.begin(), r->data.end()), w.bytes) << w.type.number;
    }
  }
}

// Written back with nothing added, the tree reads back equal and every byte outside the resource
// section and the header fields the writer owns is the stub's own. stub.exe ends with its
// resource section (rewritten in place), stub_reloc.exe has .reloc after it (a section appended).
TEST(PeResources, IdentityRoundTrip) {
  for (const char* name : {"stub.exe", "stub_reloc.exe"}) {
    SCOPED_TRACE(name);
    const Bytes stub = PeFixture(name);
    const Image before = Headers(stub);
    std::string why;
    const std::optional<Bytes> out = Write(stub, Tree(stub), &why);
    ASSERT_TRUE(out) << why;
    const Image after = Headers(*out);
    ExpectSameTree(Tree(*out), Tree(stub));
    const bool in_place = std::string(name) == "stub.exe";
    EXPECT_EQ(after.sections.size(), before.sections.size() + (in_place ? 0 : 1));
    const Section& res = after.sections.back();
    EXPECT_EQ(res.name, ".rsrc");
    EXPECT_EQ(after.directory(kResourceDirectory).rva, res.virtual_address);
    EXPECT_EQ(res.raw_offset % after.file_alignment, 0u);
    EXPECT_EQ(res.virtual_address % after.section_alignment, 0u);
    EXPECT_EQ(res.raw_size % after.file_alignment, 0u);
    EXPECT_EQ(out->size(), std::uint64_t{res.raw_offset} + res.raw_size);
    EXPECT_EQ(after.size_of_image, (res.virtual_address + res.virtual_size + 0xFFFu) & ~0xFFFu);
    EXPECT_EQ(CheckIntegrity(*out, &why), Integrity::kValid) << why;

    std::vector<bool> owned(stub.size(), false);
    auto own = [&](std::uint64_t at, std::uint64_t n) {
      for (std::uint64_t i = at; i < at + n; ++i) owned[i] = true;
    };
    own(before.file_header_offset + 2, 2);       // NumberOfSections
    own(before.optional_header_offset + 8, 4);   // SizeOfInitializedData
    own(before.optional_header_offset + 56, 4);  // SizeOfImage
    own(before.checksum_offset(), 4);
    own(before.directories_offset + 8 * kResourceDirectory, 8);
    own(before.section_table_offset + kSectionHeaderSize * (after.sections.size() - 1),
        kSectionHeaderSize);
    const std::uint64_t kept = in_place ? before.sections.back().raw_offset : stub.size();
    for (std::uint64_t i = 0; i < kept; ++i) {
      if (!owned[i]) {
        ASSERT_EQ((*out)[i], stub[i]) << "byte " << i;
      }
    }
  }
}

// A last resource section whose file bytes another section's raw data overlaps is not cut away:
// the writer appends a section instead and the other section's bytes stay whole.
TEST(PeResources, OverlappedResourceSectionIsNotRewrittenInPlace) {
  Bytes stub = PeFixture("stub.exe");
  const Image image = Headers(stub);
  Put32(stub, image.section_table_offset + 16 + kSectionHeaderSize, 0x1200);  // .data's raw size
  std::string why;
  const std::optional<Bytes> out = Write(stub, Tree(stub), &why);
  ASSERT_TRUE(out) << why;
  EXPECT_EQ(Headers(*out).sections.size(), image.sections.size() + 1);
  EXPECT_EQ(CheckIntegrity(*out, &why), Integrity::kValid) << why;
  ExpectSameTree(Tree(*out), Tree(stub));
}

TEST(PeResources, PackageEntriesAddedFoundAndTheStubsOwnKept) {
  for (const char* name : {"stub.exe", "stub_reloc.exe"}) {
    SCOPED_TRACE(name);
    const Bytes stub = PeFixture(name);
    const Bytes rules = Text("<cf>\r\n<end>\r\n"), big(100003, 0x5C), empty;
    const Bytes help = Text("\xFF help"), z = Text("z");
    struct Entry {
      std::u16string name;
      const Bytes* data;
    } entries[] = {{u"RULES", &rules}, {u"СПРАВКА", &help}, {u"ZZ", &big},
                   {u"Z", &z},         {u"ЁЖ", &empty},     {u"ADM", &rules}};
    std::vector<Resource> added;
    for (const Entry& e : entries) {
      added.push_back({kPackageType, ResourceId::Name(e.name), 1049, 0, *e.data});
    }
    std::vector<Resource> tree = Tree(stub);
    const std::vector<Resource> own = tree;
    std::string why;
    ASSERT_TRUE(ReplaceTypes(&tree, added, &why)) << why;
    const std::optional<Bytes> out = Write(stub, tree, &why);
    ASSERT_TRUE(out) << why;
    EXPECT_EQ(CheckIntegrity(*out, &why), Integrity::kValid) << why;

    const std::vector<Resource> back = Tree(*out);
    ExpectSameTree(back, tree);
    for (const Resource& r : own) EXPECT_NE(Find(back, r.type, r.name), nullptr);
    const Loader loader(*out);
    loader.ExpectOrdered();
    for (const Entry& e : entries) {
      EXPECT_EQ(loader.Find(kPackageType, ResourceId::Name(e.name)), *e.data);
    }
    // The loader upper-cases the query, so a name asked in small letters finds its entry; the
    // numbered raw-data type and the named package type stay apart.
    EXPECT_EQ(loader.Find(kPackageType, ResourceId::Name(u"справка")), help);
    EXPECT_FALSE(loader.Find(ResourceId::Number(10), ResourceId::Name(u"RULES")));
    EXPECT_TRUE(loader.Find(ResourceId::Number(10), ResourceId::Number(7)));
    EXPECT_FALSE(loader.Find(kPackageType, ResourceId::Number(7)));
    EXPECT_EQ(loader.Find(ResourceId::Number(2), ResourceId::Name(u"logo")),
              Bytes(Find(own, ResourceId::Number(2), ResourceId::Name(u"LOGO"))->data.begin(),
                    Find(own, ResourceId::Number(2), ResourceId::Name(u"LOGO"))->data.end()));
  }
}

// An installer used as a stub: its package type is replaced whole, its section rewritten in place.
// The fixture's optional header rewritten in the PE32 layout (a 4-byte image base after the base
// of data, 4-byte stack and heap sizes; the directories and the section table move up 16 bytes):
// it reads and takes a package like the PE32+ original.
Bytes AsPe32(const Bytes& stub) {
  const Image image = Headers(stub);
  const std::uint64_t opt = image.optional_header_offset;
  Bytes b(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(opt + 72));
  b[opt] = 0x0B;
  b[opt + 1] = 0x01;
  Put32(b, opt + 24, 0);         // BaseOfData
  Put32(b, opt + 28, 0x400000);  // ImageBase
  b.resize(opt + 72 + 16, 0);    // stack and heap reserve and commit, 4 bytes each
  for (std::uint64_t i = 0; i < 4; ++i) Put32(b, opt + 72 + 4 * i, Get32(stub, opt + 72 + 8 * i));
  b.insert(b.end(), stub.begin() + static_cast<std::ptrdiff_t>(opt + 104), stub.end());
  b[image.file_header_offset + 16] = 224;  // SizeOfOptionalHeader
  b[image.file_header_offset + 17] = 0;
  // The table ends 16 bytes earlier; the data keeps its file offsets.
  const std::uint64_t table_end = opt + 224 + kSectionHeaderSize * image.sections.size();
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(table_end), 16, 0);
  Put32(b, opt + 64, Checksum(b, opt + 64));
  return b;
}

TEST(PeResources, Pe32ImagesAreReadAndWritten) {
  const Bytes stub = PeFixture("stub_reloc.exe");
  const Bytes pe32 = AsPe32(stub);
  ASSERT_EQ(pe32.size(), stub.size());
  const Image image = Headers(pe32);
  EXPECT_FALSE(image.pe32_plus);
  EXPECT_EQ(image.directories.size(), 16u);
  EXPECT_EQ(image.directory(kResourceDirectory).rva,
            Headers(stub).directory(kResourceDirectory).rva);
  EXPECT_EQ(image.sections.size(), Headers(stub).sections.size());
  std::string why;
  EXPECT_EQ(CheckIntegrity(pe32, &why), Integrity::kValid) << why;
  std::vector<Resource> tree = Tree(pe32);
  ExpectSameTree(tree, Tree(stub));
  const Bytes one = Text("one");
  ASSERT_TRUE(
      ReplaceTypes(&tree, {{kPackageType, ResourceId::Name(u"RULES"), 1049, 0, one}}, &why));
  const std::optional<Bytes> out = Write(pe32, tree, &why);
  ASSERT_TRUE(out) << why;
  EXPECT_EQ(CheckIntegrity(*out, &why), Integrity::kValid) << why;
  EXPECT_FALSE(Headers(*out).pe32_plus);
  EXPECT_EQ(Loader(*out).Find(kPackageType, ResourceId::Name(u"RULES")), one);
}

TEST(PeResources, InstallerAsStubReplacesThePackage) {
  const Bytes stub = PeFixture("stub_reloc.exe");
  const Bytes one = Text("one"), two = Text("two");
  std::vector<Resource> tree = Tree(stub);
  std::string why;
  ASSERT_TRUE(ReplaceTypes(&tree,
                           {{kPackageType, ResourceId::Name(u"A"), 1049, 0, one},
                            {kPackageType, ResourceId::Name(u"RULES"), 1049, 0, one}},
                           &why));
  const std::optional<Bytes> first = Write(stub, tree, &why);
  ASSERT_TRUE(first) << why;
  std::vector<Resource> again = Tree(*first);
  ASSERT_TRUE(ReplaceTypes(&again, {{kPackageType, ResourceId::Name(u"B"), 1049, 0, two}}, &why));
  const std::optional<Bytes> second = Write(*first, again, &why);
  ASSERT_TRUE(second) << why;
  EXPECT_EQ(Headers(*second).sections.size(), Headers(*first).sections.size());
  EXPECT_EQ(Headers(*second).sections.back().raw_offset,
            Headers(*first).sections.back().raw_offset);
  const std::vector<Resource> back = Tree(*second);
  EXPECT_EQ(Find(back, kPackageType, ResourceId::Name(u"A")), nullptr);
  EXPECT_EQ(Find(back, kPackageType, ResourceId::Name(u"RULES")), nullptr);
  ASSERT_NE(Find(back, kPackageType, ResourceId::Name(u"B")), nullptr);
  EXPECT_EQ(back.size(), Tree(stub).size() + 1);
  EXPECT_EQ(CheckIntegrity(*second, &why), Integrity::kValid) << why;
}

TEST(PeResources, ReplaceTypesRefusesTheSameEntryTwice) {
  const Bytes a = Text("a");
  const Bytes stub = PeFixture("stub.exe");  // the tree's entries point into it
  std::vector<Resource> tree = Tree(stub);
  const std::size_t before = tree.size();
  std::string why;
  EXPECT_FALSE(ReplaceTypes(&tree,
                            {{kPackageType, ResourceId::Name(u"X"), 1049, 0, a},
                             {kPackageType, ResourceId::Name(u"X"), 1049, 0, a}},
                            &why));
  EXPECT_NE(why.find("same type, name and language"), std::string::npos) << why;
  EXPECT_EQ(tree.size(), before);
  // The same name in two languages is two entries.
  EXPECT_TRUE(ReplaceTypes(&tree,
                           {{kPackageType, ResourceId::Name(u"X"), 1049, 0, a},
                            {kPackageType, ResourceId::Name(u"X"), 1033, 0, a}},
                           &why));
}

// Offsets inside the fixture's resource tree, found by walking it: the root, the directory of
// type 2 (its one entry is the named bitmap LOGO), LOGO's language directory and its data entry.
struct TreeOffsets {
  std::uint64_t base, type2_dir, logo_languages, logo_data;
};
TreeOffsets Offsets(const Bytes& stub) {
  const Image image = Headers(stub);
  const DataDirectory dir = image.directory(kResourceDirectory);
  TreeOffsets t{*image.Offset(dir.rva, dir.size), 0, 0, 0};
  EXPECT_EQ(Get32(stub, t.base + 16), 2u);  // the root's first entry is type 2
  t.type2_dir = Get32(stub, t.base + 20) & 0x7FFFFFFFu;
  t.logo_languages = Get32(stub, t.base + t.type2_dir + 20) & 0x7FFFFFFFu;
  t.logo_data = Get32(stub, t.base + t.logo_languages + 20);
  return t;
}

TEST(PeResources, DamagedStubsAndTreesAreRefused) {
  const Bytes stub = PeFixture("stub.exe"), reloc = PeFixture("stub_reloc.exe");
  const Image image = Headers(stub);
  const TreeOffsets t = Offsets(stub);
  const std::uint64_t security = image.directories_offset + 8 * kSecurityDirectory;
  const std::uint32_t kAreaSize = image.sections.back().virtual_size;
  ASSERT_EQ(kAreaSize, 0x968u);
  struct Case {
    const char* what;
    const Bytes* from;
    std::function<void(Bytes&)> change;
    const char* why;  // a part of the refusal
    std::uint64_t max_image = kMaxImageSize;
  } cases[] = {
      {"bad magic", &stub, [](Bytes& b) { b[1] = 'Q'; }, "MZ"},
      {"PE header past the end", &stub, [](Bytes& b) { Put32(b, 0x3C, 0x10000); }, "past the end"},
      {"section past the end", &reloc, [](Bytes& b) { b.resize(b.size() - 0x200); }, "cut"},
      {"directory loop", &stub, [&](Bytes& b) { Put32(b, t.base + 20, 0x80000000u); },
       "reached twice"},
      {"shared subtree", &stub, [&](Bytes& b) { Put32(b, t.base + 28, Get32(b, t.base + 20)); },
       "reached twice"},
      {"tree four levels deep", &stub,
       [&](Bytes& b) { Put32(b, t.base + t.logo_languages + 20, 0x80000000u | t.type2_dir); },
       "deeper"},
      {"datum at the name level", &stub,
       [&](Bytes& b) {
         Put32(b, t.base + t.type2_dir + 20, static_cast<std::uint32_t>(t.logo_data));
       },
       "directory of names"},
      {"named language", &stub,
       [&](Bytes& b) {
         Put32(b, t.base + t.logo_languages + 16, Get32(b, t.base + t.type2_dir + 16));
       },
       "language is a name"},
      {"directory offset out of range", &stub,
       [&](Bytes& b) { Put32(b, t.base + 20, 0xFFFFFFF0u); }, "outside the section"},
      {"entry count past the section", &stub,
       [&](Bytes& b) {
         b[t.base + t.type2_dir + 14] = 0xFF;
         b[t.base + t.type2_dir + 15] = 0xFF;
       },
       "run past the section"},
      {"name offset out of range", &stub,
       [&](Bytes& b) { Put32(b, t.base + t.type2_dir + 16, 0xFFFFFF00u); }, "name lies outside"},
      {"name length past the section", &stub,
       [&](Bytes& b) {
         const std::uint64_t at = t.base + (Get32(b, t.base + t.type2_dir + 16) & 0x7FFFFFFFu);
         b[at] = 0xFF;
         b[at + 1] = 0x7F;
       },
       "name runs past"},
      // The area ends with the resource section's virtual size (0x968 bytes in the fixture), with
      // file bytes (the raw padding) after it: a read past it would find bytes, not an error.
      {"name length field across the section's end", &stub,
       [&](Bytes& b) { Put32(b, t.base + t.type2_dir + 16, 0x80000000u | (kAreaSize - 1)); },
       "name lies outside"},
      {"name length field ends at the section's end, one unit claimed", &stub,
       [&](Bytes& b) {
         Put32(b, t.base + t.type2_dir + 16, 0x80000000u | (kAreaSize - 2));
         b[t.base + kAreaSize - 2] = 1;
         b[t.base + kAreaSize - 1] = 0;
       },
       "name runs past"},
      {"data entry out of range", &stub,
       [&](Bytes& b) { Put32(b, t.base + t.logo_languages + 20, 0x7FFFFF00u); },
       "data entry lies outside"},
      {"data RVA out of range", &stub,
       [&](Bytes& b) { Put32(b, t.base + t.logo_data, 0xFFFF0000u); },
       "outside the file's sections"},
      {"data size past its section", &stub,
       [&](Bytes& b) { Put32(b, t.base + t.logo_data + 4, 0x100000u); },
       "outside the file's sections"},
      {"resource directory outside the sections", &stub,
       [&](Bytes& b) { Put32(b, image.directories_offset + 16, 0x7FFF0000u); },
       "resource directory lies outside"},
      {"overlay", &stub, [](Bytes& b) { b.insert(b.end(), 16, 0); }, "after its last section"},
      {"debug symbols after the sections", &reloc, [](Bytes& b) { b.insert(b.end(), 700, 1); },
       "after its last section"},
      {"signed stub", &stub,
       [&](Bytes& b) {
         Put32(b, security, static_cast<std::uint32_t>(b.size()));
         Put32(b, security + 4, 8);
         b.insert(b.end(), 8, 0);
       },
       "signed"},
      {"no room for a section header", &reloc,
       [&](Bytes& b) { b[image.section_table_offset + kSectionHeaderSize * 9 + 39] = 1; },
       "no room"},
      {"headers too small for a section header", &reloc,
       [&](Bytes& b) {
         Put32(
             b, image.optional_header_offset + 60,
             static_cast<std::uint32_t>(image.section_table_offset + kSectionHeaderSize * 9 + 16));
       },
       "no room"},
      {"file alignment not a power of two", &stub,
       [&](Bytes& b) { Put32(b, image.optional_header_offset + 36, 0x300); }, "powers of two"},
      {"image of 2 GB or more", &stub, [](Bytes&) {}, "must stay below", 0x9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = *c.from;
    c.change(file);
    // The first step that refuses gives the reason: the headers, the tree, or the writer.
    std::string why;
    Image img;
    std::vector<Resource> tree;
    const Bytes one = Text("1");
    const bool written =
        ReadImage(file, &img, &why) == Parse::kOk && ReadResources(file, img, &tree, &why) &&
        ReplaceTypes(&tree, {{kPackageType, ResourceId::Name(u"RULES"), 1049, 0, one}}, &why) &&
        Write(file, tree, &why, c.max_image).has_value();
    EXPECT_FALSE(written);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// Stubs that are odd but sound, each written with a package entry added: where the section goes,
// what is kept, and the header fields and alignment the writer owns.
TEST(PeResources, OddStubsAreWrittenRight) {
  const Bytes stub = PeFixture("stub.exe"), reloc = PeFixture("stub_reloc.exe");
  const Image image = Headers(stub);
  const Section rsrc = image.sections.back();
  // The fixture's own tree with LOGO also in a second language: a stub whose tree holds one
  // resource twice, as a localised program does.
  const Bytes logo_ru = Text("logo in Russian");
  std::vector<Resource> two_languages = Tree(stub);
  two_languages.push_back({ResourceId::Number(2), ResourceId::Name(u"LOGO"), 1049, 0, logo_ru});
  std::string why;
  const std::optional<Bytes> bilingual = Write(stub, two_languages, &why);
  ASSERT_TRUE(bilingual) << why;
  struct Case {
    const char* what;
    const Bytes* from;
    std::function<void(Bytes&)> change;
    bool appended;  // a new section (else the resource section rewritten in place)
  } cases[] = {
      {"as linked, resources last", &stub, [](Bytes&) {}, false},
      {"a section after the resources", &reloc, [](Bytes&) {}, true},
      // Another directory's data inside the resource section, not at its start: the section must
      // stay whole, so the resources go into a new one.
      {"a data directory inside the resource section", &stub,
       [&](Bytes& b) {
         Put32(b, image.directories_offset + 8 * 6, rsrc.virtual_address + 0x10);
         Put32(b, image.directories_offset + 8 * 6 + 4, 0x1C);
       },
       true},
      {"one resource in two languages", &*bilingual, [](Bytes&) {}, false},
      {"a name's length field the last two bytes of the section, no units", &stub,
       [&](Bytes& b) {
         const TreeOffsets t = Offsets(b);
         Put32(b, t.base + t.type2_dir + 16, 0x80000000u | (rsrc.virtual_size - 2));
         b[t.base + rsrc.virtual_size - 2] = 0;
         b[t.base + rsrc.virtual_size - 1] = 0;
       },
       false},
  };
  // Names of odd lengths, so that the names block ends off an 8-byte boundary.
  const Bytes one = Text("1"), three = Text("333");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes from = *c.from;
    c.change(from);
    const Image before = Headers(from);
    std::vector<Resource> tree = Tree(from);
    ASSERT_TRUE(ReplaceTypes(&tree,
                             {{kPackageType, ResourceId::Name(u"A"), 1049, 0, one},
                              {kPackageType, ResourceId::Name(u"BCD"), 1049, 0, three},
                              {kPackageType, ResourceId::Name(u"RULES"), 1049, 0, one}},
                             &why))
        << why;
    const std::optional<Bytes> out = Write(from, tree, &why);
    ASSERT_TRUE(out) << why;
    const Image after = Headers(*out);
    EXPECT_EQ(CheckIntegrity(*out, &why), Integrity::kValid) << why;
    ASSERT_EQ(after.sections.size(), before.sections.size() + (c.appended ? 1 : 0));
    const Section& written = after.sections.back();
    // SizeOfInitializedData: the resource section's raw size replaces the old one's in place, or
    // is added for a new section.
    const std::uint32_t old_raw = c.appended ? 0 : before.sections.back().raw_size;
    EXPECT_EQ(after.size_of_initialized_data,
              before.size_of_initialized_data - old_raw + written.raw_size);
    if (c.appended) {
      // Every byte of the stub stays where it was, the old resource section's included.
      for (const Section& s : before.sections) {
        ASSERT_TRUE(std::equal(from.begin() + s.raw_offset,
                               from.begin() + s.raw_offset + s.raw_size,
                               out->begin() + s.raw_offset))
            << s.name;
      }
      for (std::size_t i = 0; i < before.directories.size(); ++i) {
        if (i == kResourceDirectory) continue;
        EXPECT_EQ(after.directories[i].rva, before.directories[i].rva) << i;
        EXPECT_EQ(after.directories[i].size, before.directories[i].size) << i;
      }
    }
    // Every datum starts on an 8-byte boundary of the section, the first one after the names too.
    const std::vector<Resource> back = Tree(*out);
    EXPECT_EQ(back.size(), tree.size());
    for (const Resource& r : back) {
      const std::uint64_t at = static_cast<std::uint64_t>(r.data.data() - out->data());
      EXPECT_EQ((at - written.raw_offset) % 8, 0u) << at;
    }
    // The stub's own resources, each language of each, and the entries added, byte for byte.
    for (const Resource& r : tree) {
      bool kept = false;
      for (const Resource& b : back) {
        kept = kept || (b.type == r.type && b.name == r.name && b.language == r.language &&
                        Bytes(b.data.begin(), b.data.end()) == Bytes(r.data.begin(), r.data.end()));
      }
      EXPECT_TRUE(kept) << "a resource of type " << r.type.number << ", language " << r.language
                        << " lost";
    }
  }
}

}  // namespace
}  // namespace formats::pe
