// The streaming packer against PackLZW: for every kind and size of input and every way of cutting
// it into pieces, the same bytes, handed out in chunks of whole sub-blocks no larger than
// kChunkSize; a restarted packer as a new one; a refusing sink.
#include "formats/lzw_pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/lzw.h"

namespace formats::lzw {
namespace {

using Bytes_ = std::vector<std::uint8_t>;

// Collects the stream and checks each chunk: at most kChunkSize bytes, whole sub-blocks only.
class ChunkSink : public Sink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    ++chunks;
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, kChunkSize);
    std::size_t at = 0;
    while (at < size) at += 1 + data[at];  // a length byte and its data
    EXPECT_EQ(at, size) << "a chunk ends inside a sub-block";
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes_ bytes;
  int chunks = 0;
};

// Deterministic data of several kinds (a linear congruential generator, so nothing depends on the
// library's random engines).
enum class Kind { kRun, kText, kRandom, kCode };

Bytes_ Make(Kind kind, std::size_t size) {
  Bytes_ out;
  out.reserve(size);
  std::uint32_t x = 12345;
  const auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 16; };
  const char* const words[] = {"install ", "folder ", "file ", "the ", "a ", "value\r\n", "lzw "};
  while (out.size() < size) {
    switch (kind) {
      case Kind::kRun:
        out.push_back('z');
        break;
      case Kind::kText:
        for (const char* w = words[next() % 7]; *w != 0 && out.size() < size; ++w) out.push_back(*w);
        break;
      case Kind::kRandom:
        out.push_back(static_cast<std::uint8_t>(next()));
        break;
      case Kind::kCode: {
        // Instruction-like records: a few opcodes, small operands, zero padding.
        const std::uint8_t record[] = {0x48, 0x8B, static_cast<std::uint8_t>(0x40 + next() % 8),
                                       static_cast<std::uint8_t>(next() % 32), 0xE8, 0, 0, 0};
        for (std::uint8_t b : record) {
          if (out.size() < size) out.push_back(b);
        }
        break;
      }
    }
  }
  return out;
}

// Packs data through a packer in pieces of piece bytes (0: all at once).
Bytes_ Streamed(const Bytes_& data, std::size_t piece, int* chunks = nullptr) {
  ChunkSink sink;
  Packer packer(sink);
  const std::span<const std::uint8_t> all(data);
  if (piece == 0) piece = data.size() + 1;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    EXPECT_TRUE(packer.Write(all.subspan(at, std::min(piece, data.size() - at))));
  }
  EXPECT_TRUE(packer.Finish());
  EXPECT_EQ(packer.bytes_in(), data.size());
  EXPECT_EQ(packer.bytes_out(), sink.bytes.size());
  if (chunks != nullptr) *chunks = sink.chunks;
  return sink.bytes;
}

// The run of one byte value that ends exactly as its last code makes the decoder fill entry
// 4095: a run is coded as strings of 1, 2, 3, ... bytes, one new entry per code after the first,
// so the 3839 codes that fill entries 258 to 4095 take 1 + 2 + ... + 3839 bytes.
constexpr std::size_t kFullTableRun = std::size_t{3839} * 3840 / 2;

TEST(LzwPacker, SameBytesAsPackLZW) {
  const struct Case {
    const char* what;
    Kind kind;
    std::size_t size;
  } cases[] = {
      {"empty", Kind::kText, 0},
      {"one byte", Kind::kText, 1},
      {"two bytes", Kind::kRandom, 2},
      {"eight 9-bit codes: the end code ends a byte", Kind::kRandom, 6},
      {"one sub-block of codes", Kind::kRandom, 200},
      {"text", Kind::kText, 100000},
      {"random", Kind::kRandom, 100000},
      {"code", Kind::kCode, 100000},
      {"text over several table clears", Kind::kText, 1500000},
      {"random over many chunks", Kind::kRandom, 700000},
      {"run, table one entry short of full", Kind::kRun, kFullTableRun - 3839},
      {"run ending exactly as entry 4095 fills", Kind::kRun, kFullTableRun},
      {"run one byte past the full table", Kind::kRun, kFullTableRun + 1},
  };
  const std::size_t pieces[] = {0, 1, 7, 255, 4093, 65536, 1000003};
  for (const Case& c : cases) {
    const Bytes_ data = Make(c.kind, c.size);
    const Bytes_ expected = PackLZW(data);
    for (std::size_t piece : pieces) {
      // Small pieces of the multi-megabyte inputs add nothing but time.
      if (piece < 255 && piece != 0 && c.size > 200000) continue;
      int chunks = 0;
      const Bytes_ got = Streamed(data, piece, &chunks);
      ASSERT_EQ(got.size(), expected.size()) << c.what << ", pieces of " << piece;
      ASSERT_TRUE(got == expected) << c.what << ", pieces of " << piece;
      // A stream longer than one chunk goes out as it is made, not at the end.
      EXPECT_GE(chunks, static_cast<int>(expected.size() / kChunkSize)) << c.what;
    }
    Bytes_ back;
    ASSERT_EQ(DeLZW(Streamed(data, 4093), back).status, Status::kClean) << c.what;
    EXPECT_TRUE(back == data) << c.what;
  }
}

// A restarted packer makes the stream a new one would, whether the old stream was finished,
// cut off in the middle, or refused by the sink.
TEST(LzwPacker, RestartIsANewPacker) {
  const Bytes_ first = Make(Kind::kRandom, 300000);  // packs to several chunks
  const Bytes_ second = Make(Kind::kCode, 50000);
  for (int how = 0; how < 3; ++how) {
    bool refuse = how == 2;
    struct Switchable : Sink {
      bool* refuse;
      Bytes_ bytes;
      bool Write(const std::uint8_t* d, std::size_t n) override {
        if (*refuse) return false;
        bytes.insert(bytes.end(), d, d + n);
        return true;
      }
    } sink;
    sink.refuse = &refuse;
    Packer packer(sink);
    if (how == 0) {
      ASSERT_TRUE(packer.Write(first));
      ASSERT_TRUE(packer.Finish());
      EXPECT_FALSE(packer.Write(second)) << "a write after Finish";
    } else if (how == 1) {
      ASSERT_TRUE(packer.Write(first));
    } else {
      EXPECT_FALSE(packer.Write(first));
      EXPECT_FALSE(packer.Write(second)) << "a write after the sink refused";
      EXPECT_FALSE(packer.Finish());
    }
    refuse = false;
    sink.bytes.clear();
    packer.Restart();
    ASSERT_TRUE(packer.Write(second)) << how;
    ASSERT_TRUE(packer.Finish()) << how;
    EXPECT_TRUE(sink.bytes == PackLZW(second)) << how;
    EXPECT_EQ(packer.bytes_in(), second.size()) << how;
    EXPECT_EQ(packer.bytes_out(), sink.bytes.size()) << how;
  }
}

}  // namespace
}  // namespace formats::lzw
