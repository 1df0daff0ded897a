// PE headers and the checksum: the fixture stubs against the linker's own checksum, a word-by-word
// checksum by the definition at every length and field offset, sums fed in pieces, and the
// installer's integrity verdicts on whole, cut, flipped, signed and foreign files.
#include "formats/pe_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/pe_fixture.h"

namespace formats::pe {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fixture(const std::string& name) {
  return PeFixture(name);
}

// Writes in place, low byte first, without growing b, so at + 4 must not pass the end of b.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The checksum by its definition: one little-endian word at a time, the carry folded after each,
// the four checksum bytes read as zero, an odd last byte as a word, then the length added.
std::uint32_t WordByWord(const Bytes& b, std::uint64_t field) {
  // Reading past the end as zero lets an odd last byte pair with a zero high byte. The field is
  // masked byte by byte, so it may start inside a word: field 1 blanks the high half of word 0,
  // all of word 2 and the low half of word 4.
  auto byte = [&](std::uint64_t i) -> std::uint32_t {
    return i >= b.size() || (i >= field && i < field + 4) ? 0 : b[i];
  };
  std::uint32_t s = 0;
  for (std::uint64_t i = 0; i < b.size(); i += 2) {
    s += byte(i) | (byte(i + 1) << 8);
    // Folding after each word keeps s within 16 bits: the worst case, 0xFFFF + 0xFFFF = 0x1FFFE,
    // folds to 0xFFFF.
    s = (s & 0xFFFF) + (s >> 16);
  }
  // The length is added after the last fold and is not folded itself, so the result may exceed 16
  // bits.
  return s + static_cast<std::uint32_t>(b.size());
}

TEST(PeChecksum, MatchesTheDefinitionAtEveryLengthAndFieldOffset) {
  Bytes data(70);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xF7 - i * 37);
  for (std::size_t len = 0; len <= data.size(); ++len) {
    const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(len));
    // Offsets 0 and 6 start on a word, 1 straddles words, len / 2 moves through the data, and len
    // and len + 9 lie past the end, where nothing is masked.
    for (std::uint64_t field :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{6}, std::uint64_t{len / 2},
          std::uint64_t{len}, std::uint64_t{len + 9}}) {
      ASSERT_EQ(Checksum(part, field), WordByWord(part, field)) << len << " " << field;
    }
  }
  // All-ones words make the folded carries matter.
  const Bytes ones(1001, 0xFF);
  // The masked field leaves 498 full words, which fold to 0xFFFF; the odd last 0xFF gives 0x100FE,
  // folded to 0xFF, and the length 1001 makes 1256.
  EXPECT_EQ(Checksum(ones, 64), WordByWord(ones, 64));
}

TEST(PeChecksum, PiecesOfAnyLengthSumAsTheWhole) {
  const Bytes stub = Fixture("stub.exe");
  // Odd lengths end a piece in the middle of a word, so the sum has to carry its byte position
  // from one Add to the next.
  for (std::size_t piece : {1u, 3u, 7u, 512u, 4093u}) {
    ChecksumSum sum;
    for (std::size_t at = 0; at < stub.size(); at += piece) {
      sum.Add(std::span<const std::uint8_t>(stub).subspan(at, std::min(piece, stub.size() - at)));
    }
    // ChecksumSum is told of no field to skip, so the whole-file call gets an offset past the end
    // to make it count the stored checksum bytes too.
    EXPECT_EQ(sum.Finish(), Checksum(stub, stub.size() + 1)) << piece;
  }
}

TEST(PeImage, ReadsTheFixtureStubsAndTheirLinkerChecksums) {
  for (const char* name : {"stub.exe", "stub_reloc.exe"}) {
    const Bytes stub = Fixture(name);
    Image image;
    std::string why;
    ASSERT_EQ(ReadImage(stub, &image, &why), Parse::kOk) << why;
    EXPECT_TRUE(image.pe32_plus);
    EXPECT_EQ(image.machine, 0x8664);
    EXPECT_EQ(image.file_alignment, 0x200u);
    EXPECT_EQ(image.section_alignment, 0x1000u);
    EXPECT_EQ(image.directories.size(), 16u);
    EXPECT_EQ(image.FileExtent(), stub.size());
    EXPECT_EQ(image.sections[0].name, ".text");
    EXPECT_NE(image.checksum, 0u);  // ld computes it
    EXPECT_EQ(Checksum(stub, image.checksum_offset()), image.checksum) << name;
    EXPECT_EQ(CheckIntegrity(stub, &why), Integrity::kValid) << why;
    // The resource directory maps into the file; a range past a section's bytes does not.
    const DataDirectory res = image.directory(kResourceDirectory);
    EXPECT_TRUE(image.Offset(res.rva, res.size).has_value());
    EXPECT_FALSE(image.Offset(res.rva, 0x10000).has_value());
    // The range ends at exactly 2^32, which is 0 in 32-bit arithmetic; a wrapped end must not make
    // it look mapped.
    EXPECT_FALSE(image.Offset(0xFFFFFFF0u, 16).has_value());
  }
}

TEST(PeImage, IntegrityVerdicts) {
  const Bytes stub = Fixture("stub.exe");
  Image image;
  ASSERT_EQ(ReadImage(stub, &image, nullptr), Parse::kOk);
  const std::size_t pe = stub[0x3C] | (stub[0x3D] << 8);
  const std::size_t sum_at = static_cast<std::size_t>(image.checksum_offset());
  // Signing appends a certificate table at an 8-byte boundary, points the security directory at
  // it and rewrites the checksum over the whole file.
  auto sign = [&](Bytes b, std::uint32_t table_size, std::uint32_t claimed_size) {
    const std::uint32_t at = static_cast<std::uint32_t>(b.size());
    b.resize(b.size() + table_size, 0x5A);
    Put32(b, image.directories_offset + 8 * kSecurityDirectory, at);
    Put32(b, image.directories_offset + 8 * kSecurityDirectory + 4, claimed_size);
    // This comes last because the sum covers the directory entry and the table; the old checksum
    // is masked, so it need not be cleared first.
    Put32(b, sum_at, Checksum(b, sum_at));
    return b;
  };
  struct Case {
    const char* what;
    std::function<Bytes(Bytes)> change;
    Integrity want;
    const char* why;  // a part of the reason given
  } cases[] = {
      {"as linked", [](Bytes b) { return b; }, Integrity::kValid, ""},
      {"checksum zero",
       [&](Bytes b) {
         Put32(b, sum_at, 0);
         return b;
       },
       Integrity::kNoChecksum, ""},
      {"signed", [&](Bytes b) { return sign(b, 1024, 1024); }, Integrity::kValid, ""},
      {"signed, table cut",
       [&](Bytes b) {
         // The directory still claims 1024 bytes but 1016 remain. The checksum is now wrong as
         // well, so the expected reason pins the extent check.
         b = sign(b, 1024, 1024);
         b.resize(b.size() - 8);
         return b;
       },
       Integrity::kDamaged, "need"},
      {"signed, table claimed past the end", [&](Bytes b) { return sign(b, 1024, 4096); },
       Integrity::kDamaged, "need"},
      {"one byte flipped",
       [](Bytes b) {
         b[b.size() - 300] ^= 0x10;
         return b;
       },
       Integrity::kDamaged, "checksum"},
      {"two bytes swapped",
       [](Bytes b) {
         // Both bytes share one word, so swapping them changes the sum if they differ. Swapping
         // whole words would go unnoticed, as addition ignores order.
         std::swap(b[0x400], b[0x401]);
         return b;
       },
       Integrity::kDamaged, "checksum"},
      {"a byte appended",
       [](Bytes b) {
         // A zero byte adds nothing to the word sum; only the added length, one greater, gives it
         // away.
         b.push_back(0);
         return b;
       },
       Integrity::kDamaged, "checksum"},
      {"last section cut",
       [](Bytes b) {
         b.resize(b.size() - 1);
         return b;
       },
       Integrity::kDamaged, "need"},
      {"section table cut",
       [&](Bytes b) {
         // Leaves one whole 40-byte section header and 10 bytes of the next.
         b.resize(image.section_table_offset + 50);
         return b;
       },
       Integrity::kDamaged, "section table"},
      {"optional header cut",
       [&](Bytes b) {
         // The optional header starts at pe + 24, so 16 bytes of it remain.
         b.resize(pe + 40);
         return b;
       },
       Integrity::kDamaged, "optional header"},
      {"PE header past the end",
       [](Bytes b) {
         Put32(b, 0x3C, 0x7FFFFFF0);
         return b;
       },
       Integrity::kDamaged, "past the end"},
      {"DOS header cut",
       [](Bytes b) {
         // MZ survives but the header offset at 0x3C is gone, hence damaged rather than not PE.
         b.resize(40);
         return b;
       },
       Integrity::kDamaged, "DOS header"},
      {"no MZ",
       [](Bytes b) {
         b[0] = 'Z';
         return b;
       },
       Integrity::kNotPe, "MZ"},
      {"empty", [](Bytes) { return Bytes{}; }, Integrity::kNotPe, "MZ"},
      {"an ELF file", [](Bytes) { return Bytes{0x7F, 'E', 'L', 'F', 2, 1, 1, 0}; },
       Integrity::kNotPe, "MZ"},
      {"no PE signature",
       [&](Bytes b) {
         b[pe + 1] = 'X';
         return b;
       },
       Integrity::kNotPe, "signature"},
      {"ROM optional header",
       [&](Bytes b) {
         b[pe + 24] = 0x07;
         b[pe + 25] = 0x01;
         return b;
       },
       Integrity::kNotPe, "magic"},
      {"directories past the optional header",
       [&](Bytes b) {
         // The directory count sits just before the directories. It claims 17, while the header
         // size set next, 112 + 120 = 232, has room for 15.
         Put32(b, image.directories_offset - 4, 17);
         b[pe + 20] = 112 + 8 * 15;
         return b;
       },
       Integrity::kNotPe, "data directories"},
  };
  for (const Case& c : cases) {
    std::string why;
    const Bytes file = c.change(stub);
    EXPECT_EQ(CheckIntegrity(file, &why), c.want) << c.what;
    // Many faults share a verdict, so the reason shows which check refused the file.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

}  // namespace
}  // namespace formats::pe
