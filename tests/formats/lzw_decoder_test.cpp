// Tests of the LZW decoder's own bookkeeping that the known answers do not reach: strings of one
// long generation that have left the streaming window are rebuilt from their chains.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/lzw.h"
#include "formats/lzw_reference.h"

namespace formats::lzw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Codes (value, width) least significant bit first, in sub-blocks of 255 data bytes.
Bytes Packed(const std::vector<std::pair<unsigned, unsigned>>& codes) {
  Bytes body;
  std::uint64_t acc = 0;
  unsigned n = 0;
  for (const auto& [value, width] : codes) {
    acc |= std::uint64_t{value} << n;
    for (n += width; n >= 8; n -= 8, acc >>= 8) body.push_back(static_cast<std::uint8_t>(acc));
  }
  if (n > 0) body.push_back(static_cast<std::uint8_t>(acc));
  Bytes out;
  for (std::size_t at = 0; at < body.size(); at += 255) {
    const std::size_t len = std::min<std::size_t>(255, body.size() - at);
    out.push_back(static_cast<std::uint8_t>(len));
    out.insert(out.end(), body.begin() + at, body.begin() + at + len);
  }
  return out;
}

class Collect : public Sink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;
};

// One generation of 3.6 MB: 26 literals, then each code names the entry made just before it,
// so strings grow by one byte every other code and begin with many different bytes. Once the
// table is full, codes name entries from every part of it: the early ones left the window (it
// keeps the newest 512 KiB to 1 MiB) megabytes ago and are rebuilt from their chains, which
// needs each entry's last byte, kept from the output as it slid away.
TEST(LzwDecoder, VariedStringsOlderThanTheWindowAreRebuiltFromTheirChains) {
  std::vector<std::pair<unsigned, unsigned>> codes = {{256, 9}};
  unsigned free_code = 258;
  auto width = [&] {
    return free_code < 512 ? 9u : free_code < 1024 ? 10u : free_code < 2048 ? 11u : 12u;
  };
  for (unsigned k = 0; k < 26; ++k) {
    codes.push_back({'a' + k, width()});
    if (k > 0) ++free_code;
  }
  while (free_code < 4096) {
    codes.push_back({free_code - 1, width()});
    ++free_code;
  }
  for (unsigned e : {259u, 300u, 1000u, 2047u, 2048u, 3000u, 4000u, 4095u, 283u, unsigned{'q'}}) {
    codes.push_back({e, 12});
  }
  codes.push_back({257, 12});
  const Bytes packed = Packed(codes);

  const testing::ReferenceResult ref = testing::ReferenceDecode(packed);
  ASSERT_TRUE(ref.ended_by_end_code);
  ASSERT_GT(ref.bytes.size(), std::size_t{3} << 20);

  Collect sink;
  const Result streamed = Decode(packed, sink);
  EXPECT_EQ(streamed.status, Status::kClean);
  EXPECT_EQ(sink.bytes.size(), ref.bytes.size());
  EXPECT_TRUE(sink.bytes == ref.bytes);

  Bytes whole;
  EXPECT_EQ(DeLZW(packed, whole).status, Status::kClean);
  EXPECT_TRUE(whole == ref.bytes);
}

}  // namespace
}  // namespace formats::lzw
