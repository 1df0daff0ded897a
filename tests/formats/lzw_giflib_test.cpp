// The LZW codec against giflib: our packed streams decode with giflib to the original bytes, and
// the LZW data giflib writes decodes with DeLZW to giflib's pixels.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/lzw.h"
#include "formats/lzw_gif.h"

namespace formats::lzw {
namespace {

using gif::Bytes;

// One test image. Pixels picks its generator by kind, and width times height gives the byte count.
struct Shape {
  const char* kind;
  unsigned width;
  unsigned height;
};

// Makes n bytes that depend only on kind and seed. Each inner loop also stops at n, so the last
// word or run may be cut short.
Bytes Pixels(const std::string& kind, std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  std::size_t i = 0;
  while (i < n) {
    if (kind == "random") {
      out[i++] = static_cast<std::uint8_t>(rng());
    } else if (kind == "text") {
      static const char* words[] = {"setup ", "folder ", "the ", "of ", "file\r\n", "copy "};
      for (const char* c = words[rng() % 6]; *c && i < n; ++c) out[i++] = *c;
    } else if (kind == "exe") {
      // One draw in three gives a run of 0 to 39 bytes, the others a single byte. A run of 0
      // writes nothing and the outer loop draws again.
      const std::size_t run = rng() % 3 == 0 ? rng() % 40 : 1;
      const std::uint8_t b = rng() % 3 == 0 ? 0 : static_cast<std::uint8_t>(rng() % 48);
      for (std::size_t k = 0; k < run && i < n; ++k) out[i++] = b;
    } else {  // runs longer than the longest string
      const std::size_t run = 4000 + rng() % 9000;
      const std::uint8_t b = static_cast<std::uint8_t>(rng());
      for (std::size_t k = 0; k < run && i < n; ++k) out[i++] = b;
    }
  }
  return out;
}

// Sizes that cross every width change (1, 254..256 codes, 767/768, 1791/1792, a full table) and
// several table resets.
const Shape kShapes[] = {
    {"random", 1, 1},    {"random", 255, 1},   {"random", 256, 1},   {"random", 300, 2},
    {"random", 767, 1},  {"random", 768, 1},   {"random", 1792, 1},  {"random", 3839, 1},
    {"random", 3840, 1}, {"random", 3841, 1},  {"random", 4000, 25}, {"text", 1000, 300},
    {"exe", 2048, 200},  {"runs", 1024, 1024}, {"text", 7, 11},
};

TEST(LzwGiflib, GiflibDecodesOurStreams) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(std::string(s.kind) + " " + std::to_string(s.width) + "x" +
                 std::to_string(s.height));
    // The seed comes from the shape, so a failure repeats: 300x2 gives 600 bytes from seed 9302.
    const Bytes data = Pixels(s.kind, std::size_t{s.width} * s.height, s.width * 31 + s.height);
    Bytes decoded;
    // The packed stream carries no dimensions, so Wrap is given them.
    ASSERT_TRUE(gif::Decode(gif::Wrap(PackLZW(data), s.width, s.height), decoded));
    EXPECT_TRUE(decoded == data);
  }
}

TEST(LzwGiflib, WeDecodeGiflibsStreams) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(std::string(s.kind) + " " + std::to_string(s.width) + "x" +
                 std::to_string(s.height));
    // The factor 17 instead of 31 gives other data than the test above: seed 18 instead of 32 for
    // 1x1.
    const Bytes data = Pixels(s.kind, std::size_t{s.width} * s.height, s.width * 17 + s.height);
    const Bytes file = gif::Encode(data, s.width, s.height);
    // Every shape has at least one pixel, so an empty result here or from Unwrap is a failure.
    ASSERT_FALSE(file.empty());
    const Bytes packed = gif::Unwrap(file);
    ASSERT_FALSE(packed.empty());
    Bytes decoded;
    const Result r = DeLZW(packed, decoded);
    // Checked apart from the bytes: a stream without its end code can yield every byte and still
    // be kTruncated.
    EXPECT_EQ(r.status, Status::kClean) << StatusName(r.status);
    EXPECT_TRUE(decoded == data);
  }
}

}  // namespace
}  // namespace formats::lzw
