// The formats' byte helpers and hexadecimal text: little-endian loads, stores and appends of each
// width at offsets inside a buffer and at its very end, a field outside the buffer read as 0 and
// never written, and Hex with and without leading zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/hex.h"

namespace formats {
namespace {

// Ten bytes whose values show their positions.
const std::vector<std::uint8_t> kTen = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0x0F};

TEST(Bytes, LoadsAreLittleEndianAtAnyOffset) {
  struct Case {
    unsigned width;
    std::uint64_t at;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {16, 0, 0x2301},
      {16, 8, 0x0FF0},  // the buffer's last two bytes
      {32, 0, 0x67452301},
      {32, 3, 0xCDAB8967},
      {32, 6, 0x0FF0EFCD},  // the last four
      {64, 0, 0xEFCDAB8967452301},
      {64, 2, 0x0FF0EFCDAB896745},  // the last eight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " bits at " << c.at);
    const std::uint64_t got = c.width == 16   ? bytes::Load16(kTen, c.at)
                              : c.width == 32 ? bytes::Load32(kTen, c.at)
                                              : bytes::Load64(kTen, c.at);
    EXPECT_EQ(got, c.expected);
    if (c.width == 32) {
      EXPECT_EQ(bytes::Unchecked32(kTen.data() + c.at), c.expected);
    } else if (c.width == 64) {
      EXPECT_EQ(bytes::Unchecked64(kTen.data() + c.at), c.expected);
    }
  }
}

TEST(Bytes, StoresAndAppendsWriteTheSameBytesLoadsRead) {
  std::vector<std::uint8_t> stored(14, 0xAA);
  bytes::Store16(stored, 0, 0x0201);
  bytes::Store32(stored, 2, 0x06050403);
  bytes::Store64(stored, 6, 0x0E0D0C0B0A090807);  // ends at the buffer's end
  std::vector<std::uint8_t> appended;
  bytes::Append16(appended, 0x0201);
  bytes::Append32(appended, 0x06050403);
  bytes::Append64(appended, 0x0E0D0C0B0A090807);
  const std::vector<std::uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(appended, expected);
}

TEST(Bytes, FieldsOutsideTheBufferReadZeroAndAreNotWritten) {
  struct Case {
    unsigned width;
    std::uint64_t at;
  };
  // One byte short at the end, past the end, and offsets that overflow when added to.
  const Case cases[] = {{16, 9},  {32, 7},  {64, 3},         {16, 10},
                        {32, 11}, {64, 64}, {32, ~0ull - 1}, {64, ~0ull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " bits at " << c.at);
    std::vector<std::uint8_t> buffer = kTen;
    const std::uint64_t got = c.width == 16   ? bytes::Load16(buffer, c.at)
                              : c.width == 32 ? bytes::Load32(buffer, c.at)
                                              : bytes::Load64(buffer, c.at);
    EXPECT_EQ(got, 0u);
    if (c.width == 16) bytes::Store16(buffer, c.at, 0xFFFF);
    if (c.width == 32) bytes::Store32(buffer, c.at, 0xFFFFFFFF);
    if (c.width == 64) bytes::Store64(buffer, c.at, ~0ull);
    EXPECT_EQ(buffer, kTen);
  }
}

TEST(Hex, DigitsUpperCaseWithLeadingZerosUpToTheMinimum) {
  struct Case {
    std::uint64_t value;
    unsigned min_digits;
    std::string expected;
  };
  const Case cases[] = {
      {0, 1, "0x0"},
      {0x10B, 1, "0x10B"},
      {0x10B, 2, "0x10B"},
      {0xABCD, 8, "0x0000ABCD"},
      {0xDEADBEEF, 8, "0xDEADBEEF"},
      {0xFFFFFFFFFFFFFFFF, 1, "0xFFFFFFFFFFFFFFFF"},
      {0x416, 4, "0x0416"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.value, c.min_digits), c.expected) << c.value;
  std::string text = "\\u";
  AppendHexDigits(text, 0x41, 4);
  EXPECT_EQ(text, "\\u0041");
}

}  // namespace
}  // namespace formats
