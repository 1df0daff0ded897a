// The appended package: CRC-32 known answers, round trips through Writer and Read, and hostile
// packages (every field out of range with a correct CRC, cuts at every offset, flipped bytes).
#include "formats/package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace formats::package {
namespace {

using Bytes_ = std::vector<std::uint8_t>;

Bytes_ B(const std::string& s) {
  return Bytes_(s.begin(), s.end());
}

std::uint32_t BitwiseCrc(const Bytes_& data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(Crc32, KnownAnswers) {
  struct Case {
    const char* text;
    std::uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc32(B(c.text)), c.crc) << c.text;
}

// Every length and alignment around the 16- and 64-byte strides of the table and folding paths,
// and continuation from a prefix.
TEST(Crc32, MatchesBitwiseAtEveryLengthAndSplit) {
  Bytes_ data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (std::size_t len = 0; len <= data.size(); ++len) {
    const Bytes_ part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(len));
    ASSERT_EQ(Crc32(part), BitwiseCrc(part)) << len;
    for (std::size_t split = 0; split <= len; split += 3) {
      const std::span<const std::uint8_t> s(part);
      ASSERT_EQ(Crc32(s.subspan(split), Crc32(s.first(split))), BitwiseCrc(part)) << split;
    }
  }
}

struct Added {
  std::string type, name;
  std::uint16_t language;
  std::uint32_t mode;
  std::string data;
};

const std::string kStub =
    "\x7F"
    "ELF-not-really-a-stub";

Bytes_ Build(const std::vector<Added>& entries, const std::string& stub = kStub) {
  Bytes_ out(stub.begin(), stub.end());
  Writer w([&out](const std::uint8_t* d, std::size_t n) {
    out.insert(out.end(), d, d + n);
    return true;
  });
  std::string why;
  for (const Added& a : entries) {
    EXPECT_TRUE(w.Add(a.type, a.name, a.language, a.mode, B(a.data), &why)) << why;
  }
  EXPECT_TRUE(w.Finish(&why)) << why;
  return out;
}

const std::vector<Added> kSample = {
    {"RT_RCDATA", "ADM", 1049, 0755, "\xFF packed bytes"},
    {"RT_RCDATA", "EMPTY", 1049, 0644, ""},
    {"RT_RCDATA", "\xCF\xD0", 1033, 0, std::string("zero\0inside", 11)},
    {"RT_RCDATA", "RULES", 1049, 0, "<cf>\r\n<end>\r\n"},
};

TEST(PackageRead, RoundTrip) {
  const Bytes_ file = Build(kSample);
  for (const auto image_end :
       {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{kStub.size()}}) {
    const Package p = Read(file, image_end);
    ASSERT_EQ(p.status, Status::kValid) << p.problem;
    EXPECT_EQ(p.start, kStub.size());
    ASSERT_EQ(p.entries.size(), kSample.size());
    for (std::size_t i = 0; i < kSample.size(); ++i) {
      const Entry& e = p.entries[i];
      EXPECT_EQ(e.type, kSample[i].type);
      EXPECT_EQ(e.name, kSample[i].name);
      EXPECT_EQ(e.language, kSample[i].language);
      EXPECT_EQ(e.mode, kSample[i].mode);
      const auto bytes = Bytes(file, e);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kSample[i].data);
    }
  }
}

TEST(PackageRead, EmptyPackageAndEmptyStub) {
  const Bytes_ file = Build({}, "");
  const Package p = Read(file, std::uint64_t{0});
  EXPECT_EQ(p.status, Status::kValid) << p.problem;
  EXPECT_EQ(p.start, 0u);
  EXPECT_TRUE(p.entries.empty());
}

TEST(PackageRead, NoTrailer) {
  const Bytes_ stub = B(kStub);
  EXPECT_EQ(Read(stub).status, Status::kAbsent);
  EXPECT_EQ(Read(stub).start, stub.size());
  EXPECT_EQ(Read(stub, stub.size()).status, Status::kAbsent);
  EXPECT_EQ(Read({}).status, Status::kAbsent);
  // Bytes after the image without a trailer: a package cut short.
  EXPECT_EQ(Read(stub, stub.size() - 1).status, Status::kDamaged);
  // An image that claims more bytes than the file holds.
  EXPECT_EQ(Read(stub, stub.size() + 1).status, Status::kDamaged);
}

TEST(PackageRead, EveryCutIsDetected) {
  const Bytes_ file = Build(kSample);
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    const std::span<const std::uint8_t> part(file.data(), cut);
    const Package with_image = Read(part, kStub.size());
    if (cut == kStub.size()) {
      EXPECT_EQ(with_image.status, Status::kAbsent);  // the bare stub
    } else {
      EXPECT_EQ(with_image.status, Status::kDamaged) << cut;
    }
    // Without an image end a cut can look like no package, but never like a sound one.
    EXPECT_NE(Read(part).status, Status::kValid) << cut;
  }
}

TEST(PackageRead, EveryFlippedByteIsDetected) {
  const Bytes_ file = Build(kSample);
  for (std::size_t at = kStub.size(); at < file.size(); ++at) {
    for (std::uint8_t bit : {0x01, 0x80}) {
      Bytes_ bad = file;
      bad[at] ^= bit;
      EXPECT_EQ(Read(bad, kStub.size()).status, Status::kDamaged) << at;
      EXPECT_NE(Read(bad).status, Status::kValid) << at;
    }
  }
}

// A package written field by field, so that every field can be made wrong while the CRC stays
// right: the reader's checks then have to catch what the CRC cannot. A field left empty takes its
// true value; a set one is written as it is, any 64-bit value.
struct RawRecord {
  std::uint64_t offset, size;
  std::string type = "RT_RCDATA", name = "A";
  std::uint16_t reserved = 0;
  std::optional<std::uint16_t> type_len = {}, name_len = {};  // empty: the label's own length
};

struct Raw {
  std::string data = "abcdef";
  std::vector<RawRecord> records = {{0, 2, "RT_RCDATA", "A"}, {2, 4, "RT_RCDATA", "B"}};
  std::optional<std::uint32_t> count;         // empty: records.size()
  std::string index_tail;                     // bytes after the last record
  std::optional<std::uint64_t> package_size;  // empty: the true size plus package_size_add
  std::int64_t package_size_add = 0;
  std::optional<std::uint64_t> index_offset;  // empty: data.size()
  std::optional<std::uint64_t> index_size;    // empty: the true size
  std::uint32_t version = kVersion;
};

void Le(Bytes_& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes_ Encode(const Raw& raw) {
  Bytes_ pkg(raw.data.begin(), raw.data.end());
  Bytes_ index;
  Le(index, raw.count.value_or(static_cast<std::uint32_t>(raw.records.size())), 4);
  for (const RawRecord& r : raw.records) {
    Le(index, r.offset, 8);
    Le(index, r.size, 8);
    Le(index, 0644, 4);
    Le(index, 1049, 2);
    Le(index, r.type_len.value_or(static_cast<std::uint16_t>(r.type.size())), 2);
    Le(index, r.name_len.value_or(static_cast<std::uint16_t>(r.name.size())), 2);
    Le(index, r.reserved, 2);
    index.insert(index.end(), r.type.begin(), r.type.end());
    index.insert(index.end(), r.name.begin(), r.name.end());
  }
  index.insert(index.end(), raw.index_tail.begin(), raw.index_tail.end());
  const std::uint64_t true_size = pkg.size() + index.size() + kTrailerSize;
  const std::uint64_t index_size = index.size();
  pkg.insert(pkg.end(), index.begin(), index.end());
  Le(pkg, raw.package_size.value_or(true_size + raw.package_size_add), 8);
  Le(pkg, raw.index_offset.value_or(raw.data.size()), 8);
  Le(pkg, raw.index_size.value_or(index_size), 8);
  Le(pkg, raw.version, 4);
  Le(pkg, Crc32(pkg), 4);
  pkg.insert(pkg.end(), std::begin(kMagic), std::end(kMagic));
  Bytes_ file(kStub.begin(), kStub.end());
  file.insert(file.end(), pkg.begin(), pkg.end());
  return file;
}

TEST(PackageRead, RawEncoderMakesAValidPackage) {
  const Bytes_ file = Encode(Raw{});
  const Package p = Read(file, kStub.size());
  ASSERT_EQ(p.status, Status::kValid) << p.problem;
  ASSERT_EQ(p.entries.size(), 2u);
  const auto b = Bytes(file, p.entries[1]);
  EXPECT_EQ(std::string(b.begin(), b.end()), "cdef");
}

// Each hostile package is refused for its own fault: a row that another check happens to catch
// first would go on passing if the check it is written for were lost.
TEST(PackageRead, HostileFieldsWithCorrectCrc) {
  constexpr std::uint64_t kHuge = ~std::uint64_t{0};
  // Data and index of the unchanged package: where its index ends and the trailer begins.
  const std::uint64_t body = Encode(Raw{}).size() - kStub.size() - kTrailerSize;
  struct Case {
    const char* what;
    Raw raw;
    const char* problem;
  };
  std::vector<Case> cases;
  auto add = [&cases](const char* what, const char* problem, auto change) {
    Raw r;
    change(r);
    cases.push_back({what, r, problem});
  };
  const char* const kVersionProblem = "unknown package version";
  const char* const kPackageSize = "package size out of bounds";
  const char* const kIndexBounds = "index out of bounds";
  const char* const kCount = "index entry count exceeds the index";
  const char* const kContiguous = "entry data not contiguous";
  const char* const kPastIndex = "entry data runs past the index";
  const char* const kLabelLength = "entry type or name length out of range";
  add("unknown version", kVersionProblem, [](Raw& r) { r.version = 2; });
  add("package larger than the file", kPackageSize, [](Raw& r) { r.package_size = 1 << 20; });
  add("package size huge", kPackageSize, [&](Raw& r) { r.package_size = kHuge >> 1; });
  add("package size 2^64 - 1", kPackageSize, [&](Raw& r) { r.package_size = kHuge; });
  add("package smaller than its trailer", kPackageSize, [](Raw& r) { r.package_size = 39; });
  add("package reaching into the stub", "package overlaps the executable image",
      [](Raw& r) { r.package_size_add = 5; });
  add("index offset past the body", kIndexBounds, [](Raw& r) { r.index_offset = 1000; });
  add("index size too small", kIndexBounds, [](Raw& r) { r.index_size = 10; });
  add("index offset short of the data", kIndexBounds, [](Raw& r) { r.index_offset = 3; });
  // An index at the file's end whose size is near 2^64: the size that "fits" an offset past the
  // body is the offset's distance back to the body's end, wrapped; only the offset's own bound
  // keeps it from being read past the file.
  add("index at the body's end, 2^64 - 1 bytes", kIndexBounds, [&](Raw& r) {
    r.index_offset = body;
    r.index_size = kHuge;
  });
  add("index past the body, its size wrapped to fit", kIndexBounds, [&](Raw& r) {
    r.index_offset = body + 16;
    r.index_size = std::uint64_t{0} - 16;
  });
  add("count past the index", kCount, [](Raw& r) { r.count = 3; });
  add("count huge", kCount, [](Raw& r) { r.count = 0xFFFFFFFF; });
  add("gap between entries", kContiguous, [](Raw& r) {
    r.records[1].offset = 3;
    r.records[1].size = 3;
  });
  add("overlapping entries", kContiguous, [](Raw& r) {
    r.records[1].offset = 1;
    r.records[1].size = 5;
  });
  add("first entry not at 0", kContiguous, [](Raw& r) {
    r.records[0].offset = 1;
    r.records[0].size = 1;
  });
  add("entry size past the index", kPastIndex, [](Raw& r) { r.records[1].size = 5; });
  add("entry size huge", kPastIndex, [&](Raw& r) { r.records[1].size = kHuge; });
  // Sizes 2^64 - 1 and 7 add up to the data's 6 bytes modulo 2^64, and the second entry starts
  // where the first "ends": only the bound on each entry's own size refuses them.
  add("entry sizes wrapping to the data size", kPastIndex, [&](Raw& r) {
    r.records[0].size = kHuge;
    r.records[1].offset = kHuge;
    r.records[1].size = 7;
  });
  add("entry offset huge", kContiguous, [&](Raw& r) { r.records[1].offset = kHuge; });
  add("entry offset + size wraps", kContiguous, [&](Raw& r) {
    r.records[1].offset = kHuge - 1;
    r.records[1].size = 4;
  });
  add("data not covered", "data region not covered by the entries",
      [](Raw& r) { r.records[1].size = 3; });
  add("duplicate name", "entry listed twice", [](Raw& r) { r.records[1].name = "A"; });
  add("empty name", kLabelLength, [](Raw& r) { r.records[1].name = ""; });
  add("empty type", kLabelLength, [](Raw& r) { r.records[0].type = ""; });
  add("name length past index", "entry name runs past index",
      [](Raw& r) { r.records[1].name_len = 200; });
  add("name length over 255", kLabelLength,
      [](Raw& r) { r.records[1].name = std::string(256, 'N'); });
  add("reserved field set", "index record has reserved bits set",
      [](Raw& r) { r.records[0].reserved = 1; });
  add("bytes after the last record", "bytes after the last index record",
      [](Raw& r) { r.index_tail = "x"; });
  add("index too short for its count", "index too short for its entry count", [](Raw& r) {
    r.records.clear();
    r.data.clear();
    r.index_offset = 2;
    r.index_size = 2;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes_ file = Encode(c.raw);
    const Package p = Read(file, kStub.size());
    EXPECT_EQ(p.status, Status::kDamaged);
    EXPECT_TRUE(p.entries.empty());
    EXPECT_EQ(p.problem, c.problem);
  }
}

TEST(PackageWriter, RefusesBadEntriesAndFailedOutput) {
  Bytes_ out;
  Writer w([&out](const std::uint8_t* d, std::size_t n) {
    out.insert(out.end(), d, d + n);
    return true;
  });
  std::string why;
  EXPECT_TRUE(w.Add("RT_RCDATA", "A", 1049, 0, B("x"), &why));
  EXPECT_FALSE(w.Add("RT_RCDATA", "A", 1049, 0, B("y"), &why));
  EXPECT_NE(why.find("twice"), std::string::npos);
  EXPECT_TRUE(w.Add("OTHER", "A", 1049, 0, B("y"), &why));  // another type, same name
  EXPECT_FALSE(w.Add("RT_RCDATA", "", 1049, 0, B("y"), &why));
  EXPECT_FALSE(w.Add("RT_RCDATA", std::string(256, 'N'), 1049, 0, B("y"), &why));

  int calls = 0;
  Writer failing([&calls](const std::uint8_t*, std::size_t) { return ++calls < 2; });
  EXPECT_TRUE(failing.Add("RT_RCDATA", "A", 1049, 0, B("x"), &why));
  EXPECT_FALSE(failing.Add("RT_RCDATA", "B", 1049, 0, B("x"), &why));
  EXPECT_FALSE(failing.Finish(&why));
}

// A minimal little-endian ELF64 image: header, program headers, sections and their table.
Bytes_ Elf64(std::uint64_t phoff, std::uint16_t phnum, std::uint64_t shoff, std::uint16_t shnum,
             std::size_t file_size) {
  Bytes_ f(file_size, 0);
  auto put = [&f](std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = 0x7F, f[1] = 'E', f[2] = 'L', f[3] = 'F', f[4] = 2, f[5] = 1, f[6] = 1;
  put(32, phoff, 8);
  put(40, shoff, 8);
  put(52, 64, 2);
  put(54, 56, 2);
  put(56, phnum, 2);
  put(58, 64, 2);
  put(60, shnum, 2);
  return f;
}

TEST(ElfImageEnd, Extents) {
  // Two program headers at 64; a segment at 200 of 100 bytes; a section table of 3 at 400.
  Bytes_ f = Elf64(64, 2, 400, 3, 600);
  auto put = [&f](std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(64 + 8, 200);
  put(64 + 32, 100);
  EXPECT_EQ(ElfImageEnd(f), std::optional<std::uint64_t>(400 + 3 * 64));
  // A section's contents past the table count; a NOBITS section's do not.
  put(400 + 64 + 24, 580);
  put(400 + 64 + 32, 20);
  EXPECT_EQ(ElfImageEnd(f), std::optional<std::uint64_t>(600));
  f[400 + 64 + 4] = 8;  // SHT_NOBITS
  EXPECT_EQ(ElfImageEnd(f), std::optional<std::uint64_t>(592));
  // A segment's extent that wraps.
  put(64 + 56 + 8, ~std::uint64_t{0} - 1);
  put(64 + 56 + 32, 4);
  EXPECT_EQ(ElfImageEnd(f), std::nullopt);
}

// A file cut before the end of its header tables still has the image end its ELF header states,
// so the package reader sees it as cut short rather than as an executable with nothing after it.
TEST(ElfImageEnd, TablesPastTheEndOfTheFile) {
  const struct {
    const char* what;
    Bytes_ file;
    std::uint64_t end;
  } cases[] = {
      {"program headers past the end", Elf64(64, 2, 0, 0, 100), 64 + 2 * 56},
      {"section table past the end", Elf64(0, 0, 90, 1, 100), 90 + 64},
      {"section table wholly after the file", Elf64(0, 0, 5000, 30, 100), 5000 + 30 * 64},
      {"extended section count: the first record", Elf64(0, 0, 300, 0, 100), 300 + 64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ElfImageEnd(c.file), std::optional<std::uint64_t>(c.end)) << c.what;
    const Package p = Read(c.file, ElfImageEnd(c.file));
    EXPECT_EQ(p.status, Status::kDamaged) << c.what;
  }
}

TEST(ElfImageEnd, NotElfOrExtentsOverflow) {
  EXPECT_EQ(ElfImageEnd(B("MZ not an elf at all, long enough for a header ......")), std::nullopt);
  EXPECT_EQ(ElfImageEnd(Bytes_(10, 0)), std::nullopt);
  EXPECT_EQ(ElfImageEnd(Elf64(~0ull - 8, 1, 0, 0, 100)), std::nullopt);
  EXPECT_EQ(ElfImageEnd(Elf64(0, 0, ~0ull - 8, 1, 100)), std::nullopt);
  Bytes_ big_endian = Elf64(0, 0, 0, 0, 100);
  big_endian[5] = 2;
  EXPECT_EQ(ElfImageEnd(big_endian), std::nullopt);
  EXPECT_EQ(ElfImageEnd(Elf64(0, 0, 0, 0, 100)), std::optional<std::uint64_t>(64));
}

}  // namespace
}  // namespace formats::package
