// The CRC-32 table of a Windows installer's package: its layout by known answer, tables refused
// one check at a time, and whole installers built on the fixture stub read by ReadPackage and
// judged as the running installer judges its own file: damage the PE checksum cannot see (words
// swapped, a zeroed checksum field), a missing or foreign table, forged resource trees, signing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/package.h"
#include "formats/pe_fixture.h"
#include "formats/pe_package.h"

namespace formats::pe {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get16(const Bytes& b, std::uint64_t at) {
  return b.at(at) | (b.at(at + 1) << 8);
}
std::uint32_t Get32(const Bytes& b, std::uint64_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}
void Put16(Bytes& b, std::uint64_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::uint64_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Image Headers(const Bytes& file) {
  Image image;
  std::string why;
  EXPECT_EQ(ReadImage(file, &image, &why), Parse::kOk) << why;
  return image;
}

// The checksum made right again after a change, as a forger (or osslsigncode) would.
void Reseal(Bytes& file) {
  const Image image = Headers(file);
  Put32(file, image.checksum_offset(), Checksum(file, image.checksum_offset()));
}

// The table's own CRC made right again after a change inside it.
void ResealTable(Bytes& table) {
  const std::size_t body = table.size() - 4;
  Put32(table, body, package::Crc32(std::span<const std::uint8_t>(table).first(body)));
}

// ---- the table alone ---------------------------------------------------------------------------

TEST(PackageTable, LayoutByKnownAnswer) {
  const Bytes data = Text("abc");
  std::vector<std::uint8_t> table;
  std::string why;
  ASSERT_TRUE(EncodeTable({RowFor(u"Ab", 1049, data, true, 0x123456789)}, &table, &why)) << why;
  Bytes want = {'I',  'N',  'S',  'T',  'C',  'R', 'C', 0x1A,  // magic
                1,    0,    0,    0,                           // version
                1,    0,    0,    0,                           // rows
                0xC2, 0x41, 0x24, 0x35,                        // CRC-32("abc") = 0x352441C2
                3,    0,    0,    0,                           // size
                0x89, 0x67, 0x45, 0x23, 0x01, 0,   0,   0,     // unpacked
                1,    0,                                       // flags: LZW
                0x19, 0x04,                                    // language 1049
                2,    0,                                       // name length
                'A',  0,    'b',  0};
  want.resize(want.size() + 4);
  ResealTable(want);
  EXPECT_EQ(table, want);
  std::vector<TableRow> rows;
  ASSERT_TRUE(DecodeTable(table, &rows, &why)) << why;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], RowFor(u"Ab", 1049, data, true, 0x123456789));
}

TEST(PackageTable, RoundTripSortsRowsAsTheDirectory) {
  const Bytes a = Text("a"), empty;
  const std::vector<TableRow> given = {
      {u"ZZ", 1049, 1, package::Crc32(a), false, 99},  // a plain entry's unpacked size is its size
      RowFor(u"Z", 1049, empty, false, 0),
      RowFor(u"\x0401\x0416", 1049, a, true, 7),  // Ё (U+0401) sorts before А (U+0410)
      RowFor(u"\x0410", 1033, a, false, 0),
      RowFor(u"RULES", 1049, a, false, 0),
  };
  std::vector<std::uint8_t> table;
  std::string why;
  ASSERT_TRUE(EncodeTable(given, &table, &why)) << why;
  std::vector<TableRow> rows;
  ASSERT_TRUE(DecodeTable(table, &rows, &why)) << why;
  std::vector<std::u16string> names;
  for (const TableRow& r : rows) names.push_back(r.name);
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"RULES", u"Z", u"ZZ", u"\x0401\x0416", u"\x0410"}));
  EXPECT_EQ(rows[2].unpacked, 1u);
  EXPECT_EQ(rows[3].unpacked, 7u);
  EXPECT_TRUE(rows[3].lzw);
  EXPECT_EQ(rows[4].language, 1033u);
}

TEST(PackageTable, EncodeRefusesWhatCannotBeRead) {
  const Bytes a = Text("a");
  struct Case {
    const char* what;
    std::vector<TableRow> rows;
  } cases[] = {
      {"empty name", {RowFor(u"", 1049, a, false, 0)}},
      {"a name twice", {RowFor(u"A", 1049, a, false, 0), RowFor(u"A", 1033, a, false, 0)}},
      {"a language above 16 bits", {RowFor(u"A", 0x10000, a, false, 0)}},
      {"a name of 65536 units", {RowFor(std::u16string(65536, u'A'), 1049, a, false, 0)}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> table;
    std::string why;
    EXPECT_FALSE(EncodeTable(c.rows, &table, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(PackageTable, DamagedTablesAreRefused) {
  const Bytes a = Text("alpha"), b = Text("beta");
  std::vector<std::uint8_t> good;
  std::string why;
  ASSERT_TRUE(
      EncodeTable({RowFor(u"A", 1049, a, true, 10), RowFor(u"B", 1049, b, false, 0)}, &good, &why));
  // Offsets in good: rows start at 16; row A is 22 + 2 bytes, row B follows at 40.
  constexpr std::size_t kRowA = 16, kRowB = 40;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    bool reseal;      // the table's own CRC made right after the change
    const char* why;  // a part of the refusal
  } cases[] = {
      {"empty", [](Bytes& t) { t.clear(); }, false, "shorter"},
      {"header only", [](Bytes& t) { t.resize(19); }, false, "shorter"},
      {"no magic", [](Bytes& t) { t[0] = 'X'; }, true, "magic"},
      {"a flipped bit, CRC not resealed", [](Bytes& t) { t[kRowA + 4] ^= 1; }, false, "own CRC"},
      {"a flipped CRC", [](Bytes& t) { t[t.size() - 1] ^= 0x80; }, false, "own CRC"},
      {"version 2", [](Bytes& t) { t[8] = 2; }, true, "version"},
      {"more rows than bytes", [](Bytes& t) { Put32(t, 12, 0xFFFFFFFF); }, true, "more rows"},
      {"one row more than there is", [](Bytes& t) { Put32(t, 12, 3); }, true, "more rows"},
      {"one row fewer", [](Bytes& t) { Put32(t, 12, 1); }, true, "bytes after the last row"},
      {"unknown flag", [](Bytes& t) { t[kRowA + 16] |= 2; }, true, "flags"},
      {"empty name", [](Bytes& t) { Put16(t, kRowB + 20, 0); }, true, "empty name"},
      {"name past the end", [](Bytes& t) { Put16(t, kRowB + 20, 2); }, true, "runs past"},
      {"plain entry with another unpacked size", [](Bytes& t) { t[kRowB + 8] = 5; }, true,
       "two sizes"},
      {"rows out of order", [](Bytes& t) { t[kRowA + 22] = 'C'; }, true, "out of order"},
      {"a name twice", [](Bytes& t) { t[kRowB + 22] = 'A'; }, true, "twice"},
      {"bytes after the last row",
       [](Bytes& t) {
         t.insert(t.end() - 4, {0, 0});
       },
       true, "bytes after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes t = good;
    c.change(t);
    if (c.reseal) ResealTable(t);
    std::vector<TableRow> rows;
    why.clear();
    EXPECT_FALSE(DecodeTable(t, &rows, &why));
    EXPECT_TRUE(rows.empty());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// ---- whole installers --------------------------------------------------------------------------

const ResourceId kType = ResourceId::Name(kPackageType);

struct Built {
  Bytes file;
  Bytes payload;  // the LZW-marked entry's stored bytes, found again in file
};

// An installer made as mkinstall makes one: the fixture stub with entries PAYLOAD (marked LZW),
// NOTE and RULES, and their table, unless with_table is false. extra is added to the tree as it is.
Built Build(bool with_table = true, std::vector<Resource> extra = {}) {
  Built b;
  for (std::size_t i = 0; i < 5000; ++i)
    b.payload.push_back(static_cast<std::uint8_t>(i * 7919 >> 3));
  static const Bytes note = Text("note\r\n"), rules = Text("<cf>\r\n<end>\r\n");
  const Bytes stub = PeFixture("stub.exe");
  Image image = Headers(stub);
  std::vector<Resource> tree;
  std::string why;
  EXPECT_TRUE(ReadResources(stub, image, &tree, &why)) << why;
  std::vector<Resource> added = {{kType, ResourceId::Name(u"PAYLOAD"), 1049, 0, b.payload},
                                 {kType, ResourceId::Name(u"NOTE"), 1049, 0, note},
                                 {kType, ResourceId::Name(u"RULES"), 1049, 0, rules}};
  std::vector<std::uint8_t> table;
  EXPECT_TRUE(
      EncodeTable({RowFor(u"PAYLOAD", 1049, b.payload, true, 12345),
                   RowFor(u"NOTE", 1049, note, false, 0), RowFor(u"RULES", 1049, rules, false, 0)},
                  &table, &why));
  if (with_table) {
    added.push_back(
        {ResourceId::Name(kTableType), ResourceId::Name(kTableName), kTableLanguage, 0, table});
  }
  for (Resource& r : extra) added.push_back(r);
  EXPECT_TRUE(ReplaceTypes(&tree, added, &why)) << why;
  EXPECT_TRUE(WriteWithResources(
      stub, tree,
      [&b](std::span<const std::uint8_t> piece) {
        b.file.insert(b.file.end(), piece.begin(), piece.end());
        return true;
      },
      &why))
      << why;
  return b;
}

// Where the bytes of the entry name lie in file, found by reading the tree.
std::uint64_t EntryAt(const Bytes& file, const std::u16string& type, const std::u16string& name) {
  std::vector<Resource> tree;
  std::string why;
  EXPECT_TRUE(ReadResources(file, Headers(file), &tree, &why)) << why;
  for (const Resource& r : tree) {
    if (r.type == ResourceId::Name(type) && r.name == ResourceId::Name(name)) {
      return static_cast<std::uint64_t>(r.data.data() - file.data());
    }
  }
  ADD_FAILURE() << "no entry";
  return 0;
}

// The file offset of the resource section's directory block.
std::uint64_t TreeBase(const Bytes& file) {
  const Image image = Headers(file);
  const DataDirectory dir = image.directory(kResourceDirectory);
  return *image.Offset(dir.rva, 16);
}

// The offset of the first code unit of the stored name text (as the directory stores it: u16
// length, then the units) equal to name.
std::uint64_t NameAt(const Bytes& file, const std::u16string& name) {
  for (std::uint64_t at = TreeBase(file); at + 2 + 2 * name.size() <= file.size(); at += 2) {
    if (Get16(file, at) != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = Get16(file, at + 2 + 2 * i) == name[i];
    if (same) return at + 2;
  }
  ADD_FAILURE() << "name not stored";
  return 0;
}

TEST(PackageRead, AnInstallerAsBuiltIsValid) {
  const Built b = Build();
  const Package p = ReadPackage(b.file);
  ASSERT_EQ(p.status, PackageStatus::kValid) << p.problem;
  ASSERT_EQ(p.entries.size(), 3u);
  const PackageEntry* payload = FindEntry(p.entries, u"PAYLOAD");
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(Bytes(payload->data.begin(), payload->data.end()), b.payload);
  EXPECT_TRUE(payload->lzw);
  EXPECT_EQ(payload->unpacked, 12345u);
  const PackageEntry* note = FindEntry(p.entries, u"NOTE");
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->lzw);
  EXPECT_EQ(note->unpacked, 6u);
  EXPECT_EQ(FindEntry(p.entries, u"NOT"), nullptr);
  EXPECT_EQ(FindEntry(p.entries, u"note"), nullptr);  // exact: the caller upper-cases
  EXPECT_NE(p.checksum, 0u);
  std::string problem;
  EXPECT_EQ(JudgeOwnFile(p, &problem), OwnFile::kPackage);
}

TEST(PackageRead, TheBareStubIsAStubAndNoResourcesAtAllIsDamaged) {
  const Bytes stub = PeFixture("stub.exe");
  Package p = ReadPackage(stub);
  EXPECT_EQ(p.status, PackageStatus::kAbsent) << p.problem;
  std::string problem;
  EXPECT_EQ(JudgeOwnFile(p, &problem), OwnFile::kBareStub);
  Bytes bare = stub;
  const Image image = Headers(bare);
  Put32(bare, image.directories_offset + 8 * kResourceDirectory, 0);
  Put32(bare, image.directories_offset + 8 * kResourceDirectory + 4, 0);
  Reseal(bare);
  p = ReadPackage(bare);
  EXPECT_EQ(p.status, PackageStatus::kAbsent) << p.problem;
  EXPECT_EQ(JudgeOwnFile(p, &problem), OwnFile::kDamaged);
  EXPECT_NE(problem.find("no resources"), std::string::npos) << problem;
}

// Every change here leaves an installer the running installer must refuse: ReadPackage says
// damaged (or unchecked), and JudgeOwnFile says damaged. Unless said otherwise the PE checksum is
// made right after the change, so only the CRC table or the tree's own checks can find it.
TEST(PackageRead, DamagedAndForgedInstallersAreRefused) {
  const Built good = Build();
  const std::uint64_t payload_at = EntryAt(good.file, kPackageType, u"PAYLOAD");
  const Image image = Headers(good.file);
  const std::uint64_t base = TreeBase(good.file);
  const std::uint64_t res_dir = image.directories_offset + 8 * kResourceDirectory;
  const Bytes one = Text("1");
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    PackageStatus want;
    const char* why;  // a part of the problem given
    bool reseal = true;
  } cases[] = {
      // The damage of the PE checksum's blind spots.
      {"two 16-bit words swapped in an entry, checksum unchanged",
       [&] {
         Bytes f = good.file;
         for (int i = 0; i < 2; ++i) std::swap(f[payload_at + 1000 + i], f[payload_at + 1002 + i]);
         EXPECT_NE(f, good.file);
         EXPECT_EQ(Checksum(f, image.checksum_offset()), image.checksum);
         return f;
       },
       PackageStatus::kDamaged, "CRC-32", false},
      {"a byte flipped in an entry, checksum made right",
       [&] {
         Bytes f = good.file;
         f[payload_at + 4999] ^= 0x40;
         return f;
       },
       PackageStatus::kDamaged, "PAYLOAD has the CRC-32"},
      {"a byte flipped in RULES, checksum made right",
       [&] {
         Bytes f = good.file;
         f[EntryAt(f, kPackageType, u"RULES")] ^= 1;
         return f;
       },
       PackageStatus::kDamaged, "RULES has the CRC-32"},
      {"the checksum field zeroed, entries whole",
       [&] {
         Bytes f = good.file;
         Put32(f, image.checksum_offset(), 0);
         return f;
       },
       PackageStatus::kDamaged, "checksum field is 0", false},
      {"the checksum field zeroed, words swapped in an entry",
       [&] {
         Bytes f = good.file;
         Put32(f, image.checksum_offset(), 0);
         std::swap(f[payload_at + 10], f[payload_at + 12]);
         return f;
       },
       PackageStatus::kDamaged, "PAYLOAD has the CRC-32", false},
      {"the checksum field zeroed, no table",
       [&] {
         Bytes f = Build(false).file;
         Put32(f, image.checksum_offset(), 0);
         return f;
       },
       PackageStatus::kDamaged, "checksum field is 0", false},
      {"a byte flipped, checksum left",
       [&] {
         Bytes f = good.file;
         f[payload_at] ^= 1;
         return f;
       },
       PackageStatus::kDamaged, "checksum", false},
      {"cut by a byte", [&] { return Bytes(good.file.begin(), good.file.end() - 1); },
       PackageStatus::kDamaged, "need", false},
      // The table missing, foreign, or not matching the entries.
      {"no table", [] { return Build(false).file; }, PackageStatus::kUnchecked, "no CRC-32 table"},
      {"a byte of the table flipped",
       [&] {
         Bytes f = good.file;
         f[EntryAt(f, kTableType, kTableName) + 20] ^= 1;
         return f;
       },
       PackageStatus::kDamaged, "own CRC"},
      {"the table under another name",
       [&] {
         Bytes f = good.file;
         f[NameAt(f, kTableName)] = 'X';
         return f;
       },
       PackageStatus::kDamaged, "not the one resource"},
      {"a second table",
       [&] {
         return Build(true,
                      {{ResourceId::Name(kTableType), ResourceId::Name(u"MORE"), 1049, 0, one}})
             .file;
       },
       PackageStatus::kDamaged, "not the one resource"},
      {"an entry the table does not list",
       [] {
         return Build(true, {{kType, ResourceId::Name(u"EXTRA"), 1049, 0, Text("x")}}).file;
       },
       PackageStatus::kDamaged, "rows for 4 entries"},
      {"an entry renamed",
       [&] {
         Bytes f = good.file;
         f[NameAt(f, u"NOTE")] = 'M';
         return f;
       },
       PackageStatus::kDamaged, "names NOTE where the package has MOTE"},
      {"RULES renamed",
       [&] {
         Bytes f = good.file;
         f[NameAt(f, u"RULES") + 8] = 'Z';
         return f;
       },
       PackageStatus::kDamaged, "no script entry RULES"},
      {"an entry one byte shorter",
       [&] {
         Bytes f = good.file;
         // The data entries follow the directories; find NOTE's by its RVA.
         const std::uint32_t rva = static_cast<std::uint32_t>(
             EntryAt(f, kPackageType, u"NOTE") - image.sections.back().raw_offset +
             image.sections.back().virtual_address);
         for (std::uint64_t at = base; at + 8 <= f.size(); at += 4) {
           if (Get32(f, at) == rva && Get32(f, at + 4) == 6) {
             Put32(f, at + 4, 5);
             break;
           }
         }
         return f;
       },
       PackageStatus::kDamaged, "NOTE is 5 bytes, its CRC table row says 6"},
      {"an entry in two languages",
       [] {
         return Build(true, {{kType, ResourceId::Name(u"NOTE"), 1033, 0, Text("x")}}).file;
       },
       PackageStatus::kDamaged, "twice"},
      {"a numbered entry",
       [] {
         return Build(true, {{kType, ResourceId::Number(5), 1049, 0, Text("x")}}).file;
       },
       PackageStatus::kDamaged, "a number"},
      // Forged trees whose checksum is right: none may fall back to a script of the current folder.
      {"65535 entries claimed at the root",
       [&] {
         Bytes f = good.file;
         Put16(f, base + 14, 0xFFFF);
         return f;
       },
       PackageStatus::kDamaged, "run past the section"},
      {"a level pointing back to the root",
       [&] {
         Bytes f = good.file;
         const std::uint64_t names = Get32(f, base + 20) & 0x7FFFFFFFu;
         Put32(f, base + names + 20, 0x80000000u);
         return f;
       },
       PackageStatus::kDamaged, "reached twice"},
      {"a directory that is its own child",
       [&] {
         Bytes f = good.file;
         const std::uint64_t names = Get32(f, base + 20) & 0x7FFFFFFFu;
         Put32(f, base + names + 20, 0x80000000u | static_cast<std::uint32_t>(names));
         return f;
       },
       PackageStatus::kDamaged, "reached twice"},
      {"the resource directory in .text",
       [&] {
         Bytes f = good.file;
         Put32(f, res_dir, image.sections[0].virtual_address);
         return f;
       },
       PackageStatus::kDamaged, "resource"},
      {"the resource directory of size 0",
       [&] {
         Bytes f = good.file;
         Put32(f, res_dir + 4, 0);
         return f;
       },
       PackageStatus::kDamaged, "size of 0"},
      {"an entry's data outside the image",
       [&] {
         Bytes f = good.file;
         for (std::uint64_t at = base; at + 8 <= f.size(); at += 4) {
           if (Get32(f, at + 4) == 5000) {
             Put32(f, at, 0x7FFF0000u);
             break;
           }
         }
         return f;
       },
       PackageStatus::kDamaged, "outside the file's sections"},
      {"an entry 2 GB long",
       [&] {
         Bytes f = good.file;
         for (std::uint64_t at = base; at + 8 <= f.size(); at += 4) {
           if (Get32(f, at + 4) == 5000) {
             Put32(f, at + 4, 0x80000000u);
             break;
           }
         }
         return f;
       },
       PackageStatus::kDamaged, "outside the file's sections"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = c.make();
    if (c.reseal) Reseal(f);
    const Package p = ReadPackage(f);
    EXPECT_EQ(p.status, c.want) << p.problem;
    EXPECT_NE(p.problem.find(c.why), std::string::npos) << p.problem;
    std::string problem;
    EXPECT_EQ(JudgeOwnFile(p, &problem), OwnFile::kDamaged);
    EXPECT_EQ(problem, p.problem);
    if (p.status == PackageStatus::kDamaged) {
      EXPECT_TRUE(p.entries.empty());
    }
  }
}

// Authenticode signing appends a certificate table, points the security directory at it and
// rewrites the checksum; the resources, and so the table, stay as they were.
TEST(PackageRead, ASignedInstallerIsValid) {
  Bytes f = Build().file;
  const Image image = Headers(f);
  const std::uint32_t at = static_cast<std::uint32_t>(f.size());
  f.resize(f.size() + 1024, 0x5A);
  Put32(f, image.directories_offset + 8 * kSecurityDirectory, at);
  Put32(f, image.directories_offset + 8 * kSecurityDirectory + 4, 1024);
  Reseal(f);
  const Package p = ReadPackage(f);
  EXPECT_EQ(p.status, PackageStatus::kValid) << p.problem;
  EXPECT_EQ(p.entries.size(), 3u);
}

}  // namespace
}  // namespace formats::pe
