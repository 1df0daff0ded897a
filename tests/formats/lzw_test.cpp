// Tests of the LZW decoder and packer: hand-built streams, width changes, sub-block framing,
// damage, streaming, packer framing, round trips, and agreement with the literal reference.
#include "formats/lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/lzw_reference.h"

namespace formats::lzw {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Code {
  unsigned value;
  unsigned width;
};

// Codes least significant bit first, the last byte padded with zero bits.
Bytes PackBits(const std::vector<Code>& codes) {
  Bytes out;
  std::uint32_t acc = 0;
  unsigned n = 0;
  for (const Code& c : codes) {
    acc |= c.value << n;
    n += c.width;
    while (n >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n > 0) out.push_back(static_cast<std::uint8_t>(acc));
  return out;
}

// Cuts data into sub-blocks; sizes are taken in turn (256 is written as a length byte 0) and the
// last block takes what is left.
Bytes Frame(const Bytes& data, const std::vector<unsigned>& sizes = {255}) {
  Bytes out;
  std::size_t at = 0;
  for (std::size_t k = 0; at < data.size(); ++k) {
    const std::size_t n = std::min<std::size_t>(sizes[k % sizes.size()], data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n == 256 ? 0 : n));
    out.insert(out.end(), data.begin() + at, data.begin() + at + n);
    at += n;
  }
  return out;
}

Bytes Nine(std::initializer_list<unsigned> codes) {
  std::vector<Code> c;
  for (unsigned v : codes) c.push_back({v, 9});
  return Frame(PackBits(c));
}

Bytes Str(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

struct Decoded {
  Result result;
  Bytes bytes;
  std::uint32_t hook_calls = 0;
};

Decoded Unpack(const Bytes& packed) {
  Decoded d;
  d.result = DeLZW(packed, d.bytes, [&d] { ++d.hook_calls; });
  return d;
}

class Collect : public Sink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, kChunkSize);
    chunks.push_back(size);
    bytes.insert(bytes.end(), data, data + size);
    return chunks.size() != refuse_at;
  }
  Bytes bytes;
  std::vector<std::size_t> chunks;
  std::size_t refuse_at = 0;  // 1-based chunk number the sink refuses; 0: none
};

Status Expected(const testing::ReferenceResult& ref) {
  if (ref.overflow) return Status::kOverflow;
  if (ref.truncated) return Status::kTruncated;
  if (ref.tones > 0 || ref.bad_first_code) return Status::kInvalidCode;
  return Status::kClean;
}

// Both decoder forms against the reference: same bytes, status and invalid-code count.
void ExpectLikeReference(const Bytes& packed, const std::string& what) {
  SCOPED_TRACE(what);
  const testing::ReferenceResult ref = testing::ReferenceDecode(packed);
  const Decoded d = Unpack(packed);
  ASSERT_EQ(d.bytes.size(), ref.bytes.size());
  ASSERT_TRUE(d.bytes == ref.bytes);
  EXPECT_EQ(d.result.status, Expected(ref));
  EXPECT_EQ(d.result.invalid_codes, ref.tones);
  EXPECT_EQ(d.hook_calls, ref.tones);
  EXPECT_EQ(d.result.bytes_out, ref.bytes.size());
  Collect sink;
  const Result streamed = Decode(packed, sink);
  EXPECT_TRUE(sink.bytes == ref.bytes);
  EXPECT_EQ(streamed.status, d.result.status);
  EXPECT_EQ(streamed.bytes_out, ref.bytes.size());
}

// A stream whose input ends inside its end code: the end code is `width` bits wide and its top
// `missing` bits lie past the last data byte. A run of clear codes (skipped as one) first moves
// the end code's start so that its present bits end on a byte; literals then bring the width to
// `width`. want is those literals.
struct CutEndCode {
  Bytes body;  // data bytes, not framed
  Bytes want;
};

CutEndCode EndCodeCut(unsigned width, unsigned missing) {
  const unsigned literals = width == 9 ? 3 : width == 10 ? 300 : width == 11 ? 800 : 1800;
  for (unsigned clears = 1;; ++clears) {
    std::vector<Code> codes(clears, Code{256, 9});
    CutEndCode cut;
    std::size_t bits = 9 * clears;
    for (unsigned k = 1; k <= literals; ++k) {
      const unsigned w = k < 256 ? 9 : k < 768 ? 10 : k < 1792 ? 11 : 12;
      const auto b = static_cast<std::uint8_t>('a' + k % 26);
      codes.push_back({b, w});
      cut.want.push_back(b);
      bits += w;
    }
    if ((bits + width - missing) % 8 != 0) continue;
    codes.push_back({257, width});
    cut.body = PackBits(codes);
    cut.body.resize((bits + width - missing) / 8);
    return cut;
  }
}

// Frames body so that its last data byte sits alone in the last sub-block, with last_length as
// that block's length byte, and appends tail.
Bytes LastByteAlone(const Bytes& body, std::uint8_t last_length = 1, const Bytes& tail = {}) {
  Bytes out = Frame(Bytes(body.begin(), body.end() - 1));
  out.insert(out.end(), {last_length, body.back()});
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// --- known answers ------------------------------------------------------------------------------

struct Case {
  const char* what;
  Bytes packed;
  Bytes want;
  Status status;
  std::uint32_t invalid;
};

TEST(LzwDecode, KnownAnswers) {
  Bytes clear_end_garbage = PackBits({{256, 9}, {72, 9}, {105, 9}, {257, 9}});
  clear_end_garbage.push_back(0xFF);  // inside the last sub-block, after the end code
  Bytes garbage_after = Frame(clear_end_garbage);
  garbage_after.insert(garbage_after.end(), {3, 1, 2, 3});
  // End codes cut short by the input's end: a missing top bit that is 0 in the end code (bit 9
  // and up) reads as 0 and the stream ends cleanly; once bit 8, which is 1, is missing, the short
  // code is something else and is dropped.
  const CutEndCode nine_1 = EndCodeCut(9, 1), ten_1 = EndCodeCut(10, 1), ten_2 = EndCodeCut(10, 2),
                   eleven_2 = EndCodeCut(11, 2), eleven_3 = EndCodeCut(11, 3),
                   twelve_1 = EndCodeCut(12, 1), twelve_3 = EndCodeCut(12, 3),
                   twelve_4 = EndCodeCut(12, 4);
  const std::vector<Case> cases = {
      {"empty input", {}, {}, Status::kTruncated, 0},
      {"end code first", Nine({257}), {}, Status::kClean, 0},
      {"clear then end", Nine({256, 257}), {}, Status::kClean, 0},
      {"special case: 97 258", Nine({256, 97, 258, 257}), Str("aaa"), Status::kClean, 0},
      {"run of clear codes", Nine({256, 256, 256, 65, 257}), Str("A"), Status::kClean, 0},
      {"table code", Nine({256, 65, 66, 258, 259, 257}), Str("ABABBA"), Status::kClean, 0},
      {"clear in the middle", Nine({256, 65, 66, 256, 67, 258, 257}), Str("ABCCC"), Status::kClean,
       0},
      {"no leading clear", Nine({65, 66, 258, 257}), Str("ABAB"), Status::kClean, 0},
      {"bytes after the end code", garbage_after, Str("Hi"), Status::kClean, 0},
      {"short code dropped though its missing bits are 0",
       Bytes{2, 0x00, 0x83},
       {},
       Status::kTruncated,
       0},
      {"input ends inside a code", Frame(Bytes{0x00, 0x83, 0x00}), Str("A"),
       Status::kTruncated, 0},
      {"no end code", Frame(PackBits({{256, 9}, {65, 9}, {66, 9}})), Str("AB"), Status::kTruncated,
       0},
      {"last byte a length byte",
       [] {
         Bytes b = Frame(PackBits({{256, 9}, {65, 9}, {66, 9}, {67, 9}}));
         b.resize(b.size() - 1);  // the last data byte goes: its code ran short
         Bytes partial = Frame(Bytes(b.begin() + 1, b.end()));
         partial.push_back(9);  // a length byte with nothing after it
         return partial;
       }(),
       Str("AB"), Status::kTruncated, 0},
      {"length byte promises more", Bytes{200, 0x00, 0x83, 0x00}, Str("A"), Status::kTruncated, 0},
      {"code above FreeCode", Nine({256, 65, 300, 257}), Str("AAA"), Status::kInvalidCode, 1},
      {"two codes above FreeCode", Nine({256, 65, 300, 400, 257}), Bytes{'A', 'A', 'A', 0, 0},
       Status::kInvalidCode, 2},
      {"entry whose prefix fills later", Nine({256, 65, 300, 66, 259, 257}),
       Bytes{'A', 'A', 'A', 'B', 0, 'B'}, Status::kInvalidCode, 1},
      {"table code first after a clear", Nine({256, 300, 65, 257}), Bytes{0, 'A'},
       Status::kInvalidCode, 0},
      {"clear code then input ends", Nine({256, 256}), {}, Status::kTruncated, 0},
      {"self-referencing entry loops", Nine({256, 258, 65, 258, 257}), Bytes{0, 'A'},
       Status::kOverflow, 0},
      {"9-bit end code, its top bit (a 1) cut", Frame(nine_1.body), nine_1.want, Status::kTruncated,
       0},
      {"10-bit end code, its zero top bit cut", Frame(ten_1.body), ten_1.want, Status::kClean, 0},
      {"10-bit end code, bit 8 (a 1) cut too", Frame(ten_2.body), ten_2.want, Status::kTruncated,
       0},
      {"11-bit end code, its two zero top bits cut", Frame(eleven_2.body), eleven_2.want,
       Status::kClean, 0},
      {"11-bit end code, bit 8 (a 1) cut too", Frame(eleven_3.body), eleven_3.want,
       Status::kTruncated, 0},
      {"12-bit end code, its zero top bit cut", Frame(twelve_1.body), twelve_1.want, Status::kClean,
       0},
      {"12-bit end code, its three zero top bits cut", Frame(twelve_3.body), twelve_3.want,
       Status::kClean, 0},
      {"12-bit end code, bit 8 (a 1) cut too", Frame(twelve_4.body), twelve_4.want,
       Status::kTruncated, 0},
      {"12-bit end code across a length byte, zero bits cut", LastByteAlone(twelve_3.body),
       twelve_3.want, Status::kClean, 0},
      {"10-bit end code across a length byte, zero bit cut", LastByteAlone(ten_1.body), ten_1.want,
       Status::kClean, 0},
      {"zero bits of an end code after a final length byte", LastByteAlone(twelve_3.body, 1, {7}),
       twelve_3.want, Status::kClean, 0},
      {"zero bits of an end code in bytes a length byte promises", LastByteAlone(twelve_3.body, 9),
       twelve_3.want, Status::kClean, 0},
      {"bit 8 of an end code after a final length byte", LastByteAlone(twelve_4.body, 1, {7}),
       twelve_4.want, Status::kTruncated, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = Unpack(c.packed);
    EXPECT_EQ(d.bytes, c.want);
    EXPECT_EQ(d.result.status, c.status) << StatusName(d.result.status);
    EXPECT_EQ(d.result.invalid_codes, c.invalid);
    EXPECT_EQ(d.hook_calls, c.invalid);
    ExpectLikeReference(c.packed, c.what);
  }
}

TEST(LzwDecode, EmptyingTheOutputFirst) {
  Bytes out = Str("old contents");
  DeLZW(Nine({256, 65, 257}), out);
  EXPECT_EQ(out, Str("A"));
}

// Literal codes counted from a clear code with the widths of the width table: a decoder that
// switches width one code early or late reads garbage from there on.
std::vector<Code> LiteralsAfterClear(unsigned count, std::mt19937& rng) {
  std::vector<Code> codes = {{256, 9}};
  for (unsigned k = 1; k <= count; ++k) {
    const unsigned width = k < 256 ? 9 : k < 768 ? 10 : k < 1792 ? 11 : 12;
    codes.push_back({static_cast<unsigned>(rng() & 0xFF), width});
  }
  return codes;
}

Bytes LiteralsOf(const std::vector<Code>& codes) {
  Bytes out;
  for (const Code& c : codes)
    if (c.value < 256) out.push_back(static_cast<std::uint8_t>(c.value));
  return out;
}

TEST(LzwDecode, WidthGrowsAt512And1024And2048) {
  std::mt19937 rng(1);
  for (unsigned count : {254u, 255u, 256u, 767u, 768u, 1791u, 1792u, 3839u}) {
    SCOPED_TRACE(count);
    std::vector<Code> codes = LiteralsAfterClear(count, rng);
    const unsigned end_width = count < 255 ? 9 : count < 767 ? 10 : count < 1791 ? 11 : 12;
    codes.push_back({257, end_width});
    const Decoded d = Unpack(Frame(PackBits(codes)));
    EXPECT_EQ(d.result.status, Status::kClean);
    EXPECT_EQ(d.bytes, LiteralsOf(codes));
  }
}

TEST(LzwDecode, ClearAtTwelveBitsThenNineWithoutRealignment) {
  std::mt19937 rng(2);
  for (unsigned lead = 0; lead < 8; ++lead) {  // a short first generation moves the bit offset
    std::vector<Code> codes = {{256, 9}};
    for (unsigned k = 0; k < lead; ++k) codes.push_back({'0' + k, 9});
    const std::vector<Code> full = LiteralsAfterClear(3839, rng);
    codes.insert(codes.end(), full.begin(), full.end());
    codes.insert(codes.end(), {{256, 12}, {'x', 9}, {'y', 9}, {258, 9}, {257, 9}});
    Bytes want = LiteralsOf(codes);
    want.push_back('x');  // 258 stands for "xy"
    want.push_back('y');
    const Bytes packed = Frame(PackBits(codes), {255, 17, 256, 1, 2});
    const Decoded d = Unpack(packed);
    EXPECT_EQ(d.result.status, Status::kClean);
    EXPECT_EQ(d.bytes, want);
    ExpectLikeReference(packed, "clear at 12 bits");
  }
}

TEST(LzwDecode, FullTableGoesOnWithoutEntriesUntilAClear) {
  std::mt19937 rng(3);
  std::vector<Code> codes = LiteralsAfterClear(3839, rng);
  for (unsigned k = 0; k < 100; ++k) codes.push_back({k == 50 ? 4095u : 'q', 12});
  codes.push_back({257, 12});
  const Bytes packed = Frame(PackBits(codes));
  ExpectLikeReference(packed, "100 codes after a full table");
  EXPECT_EQ(Unpack(packed).result.status, Status::kClean);
}

TEST(LzwDecode, SubBlockFramingIsInvisibleToCodes) {
  std::mt19937 rng(4);
  Bytes data(20000);
  for (auto& b : data) b = static_cast<std::uint8_t>("abcabcabd"[rng() % 9]);
  const Bytes packed = PackLZW(data);
  const Bytes body = [&] {
    Bytes b;
    for (std::size_t at = 0; at < packed.size(); at += packed[at] + 1)
      b.insert(b.end(), packed.begin() + at + 1, packed.begin() + at + 1 + packed[at]);
    return b;
  }();
  const std::vector<std::vector<unsigned>> framings = {{1},   {2},           {3, 1},
                                                       {256}, {256, 255, 7}, {100, 256, 1}};
  for (const auto& sizes : framings) {
    const Decoded d = Unpack(Frame(body, sizes));
    EXPECT_EQ(d.result.status, Status::kClean);
    EXPECT_TRUE(d.bytes == data);
  }
}

TEST(LzwDecode, LengthByteZeroCarries256DataBytes) {
  std::mt19937 rng(5);
  std::vector<Code> codes = LiteralsAfterClear(400, rng);
  codes.push_back({257, 10});
  const Bytes body = PackBits(codes);
  ASSERT_GT(body.size(), 256u);
  Bytes packed = {0};
  packed.insert(packed.end(), body.begin(), body.begin() + 256);
  const Bytes rest = Frame(Bytes(body.begin() + 256, body.end()));
  packed.insert(packed.end(), rest.begin(), rest.end());
  const Decoded d = Unpack(packed);
  EXPECT_EQ(d.result.status, Status::kClean);
  EXPECT_EQ(d.bytes, LiteralsOf(codes));
}

TEST(LzwDecode, EveryTruncationKeepsTheBytesOfWholeCodes) {
  const Bytes data = Str("It was the best of times, it was the worst of times, it was the age");
  const Bytes packed = PackLZW(data);
  for (std::size_t n = 0; n < packed.size(); ++n) {
    const Bytes cut(packed.begin(), packed.begin() + n);
    ExpectLikeReference(cut, "cut at " + std::to_string(n));
    const Decoded d = Unpack(cut);
    EXPECT_EQ(d.result.status, Status::kTruncated);
    EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), data.begin()));
  }
}

// --- streaming --------------------------------------------------------------------------------

TEST(LzwDecode, StreamsInChunksAndStopsWhenTheSinkRefuses) {
  std::mt19937 rng(6);
  Bytes data(300000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 4);
  const Bytes packed = PackLZW(data);
  Collect sink;
  const Result r = Decode(packed, sink);
  EXPECT_EQ(r.status, Status::kClean);
  EXPECT_TRUE(sink.bytes == data);
  for (std::size_t i = 0; i + 1 < sink.chunks.size(); ++i) EXPECT_EQ(sink.chunks[i], kChunkSize);

  Collect refusing;
  refusing.refuse_at = 2;
  const Result aborted = Decode(packed, refusing);
  EXPECT_EQ(aborted.status, Status::kAborted);
  EXPECT_EQ(refusing.chunks.size(), 2u);
  EXPECT_EQ(aborted.bytes_out, kChunkSize);
}

// One generation that writes megabytes, then codes naming entries made long before: with a
// bounded window their strings are rebuilt from the table, and must come out the same.
TEST(LzwDecode, StringsOlderThanTheWindowComeOutTheSame) {
  std::vector<Code> codes = {{256, 9}, {'a', 9}};
  unsigned free_code = 258;
  auto width = [&] {
    return free_code < 512 ? 9u : free_code < 1024 ? 10u : free_code < 2048 ? 11u : 12u;
  };
  for (unsigned k = 0; k < 2000; ++k) {  // a run of 'a': each code names the entry being made
    codes.push_back({free_code, width()});
    ++free_code;
  }
  for (unsigned old : {300u, 1000u, 258u, unsigned{'b'}, 2100u, 1500u}) {
    codes.push_back({old, width()});
    ++free_code;
  }
  codes.push_back({257, width()});
  const Bytes packed = Frame(PackBits(codes));
  ExpectLikeReference(packed, "long generation");
}

// --- packer -----------------------------------------------------------------------------------

// Reads a packed stream's codes as the decoder does and checks the packer's framing: clear code
// first, each later clear exactly as code 3840 of its generation, end code last with zero bits
// above it, 255-byte sub-blocks with a shorter last one and nothing after.
void ExpectPackerFraming(const Bytes& packed) {
  ASSERT_GE(packed.size(), 2u);
  Bytes body;
  std::size_t at = 0;
  while (at < packed.size()) {
    const std::size_t n = packed[at];
    ASSERT_NE(n, 0u);
    ASSERT_LE(at + 1 + n, packed.size());
    if (at + 1 + n < packed.size()) {
      ASSERT_EQ(n, 255u);
    }
    body.insert(body.end(), packed.begin() + at + 1, packed.begin() + at + 1 + n);
    at += 1 + n;
  }
  std::size_t bit = 0;
  auto get = [&](unsigned width) {
    unsigned v = 0;
    for (unsigned i = 0; i < width; ++i, ++bit) {
      EXPECT_LT(bit / 8, body.size());
      if (bit / 8 < body.size()) v |= ((body[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    return v;
  };
  ASSERT_EQ(get(9), 256u);
  unsigned free_code = 258, count = 0, clears = 0;
  for (;;) {
    const unsigned width = free_code < 512 ? 9 : free_code < 1024 ? 10 : free_code < 2048 ? 11 : 12;
    const unsigned code = get(width);
    ++count;
    // The full-table rule comes first: data that ends as entry 4095 fills still owes its clear.
    if (free_code == 4096) {
      ASSERT_EQ(code, 256u) << "the table is full: a clear code must come";
    }
    if (code == 257) break;
    if (code == 256) {
      ASSERT_EQ(count, 3840u) << "a clear code before the table is full";
      free_code = 258;
      count = 0;
      ++clears;
      continue;
    }
    ASSERT_LE(code, free_code);
    if (count > 1) ++free_code;
  }
  EXPECT_EQ((bit + 7) / 8, body.size()) << "bytes after the end code";
  if (bit % 8 != 0) {
    EXPECT_EQ(body.back() >> (bit % 8), 0);
  }
}

Bytes Sample(const std::string& kind, std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(n);
  if (kind == "random") {
    while (out.size() < n) out.push_back(static_cast<std::uint8_t>(rng()));
  } else if (kind == "text") {
    static const char* words[] = {"the ", "of ",      "setup ",   "folder ", "file ",
                                  "and ", "install ", "program ", "a ",      "window\r\n",
                                  "to ",  "copy ",    "desktop. "};
    while (out.size() < n) {
      for (const char* c = words[rng() % 13]; *c && out.size() < n; ++c) out.push_back(*c);
    }
  } else if (kind == "exe") {
    while (out.size() < n) {
      switch (rng() % 5) {
        case 0:
          out.insert(out.end(), rng() % 64, 0);
          break;
        case 1:
          out.insert(out.end(), {0x48, 0x89, 0x5C, 0x24, static_cast<std::uint8_t>(rng() % 64)});
          break;
        case 2:
          out.insert(out.end(), {0xE8, static_cast<std::uint8_t>(rng()),
                                 static_cast<std::uint8_t>(rng()), 0xFF, 0xFF});
          break;
        case 3:
          out.insert(out.end(), {0x8B, 0x45, static_cast<std::uint8_t>(rng() % 16 * 4), 0xC3});
          break;
        default:
          out.push_back(static_cast<std::uint8_t>(rng()));
          break;
      }
    }
    out.resize(n);
  } else {  // runs of one byte, far longer than the longest string
    while (out.size() < n)
      out.insert(out.end(), 5000 + rng() % 20000, static_cast<std::uint8_t>(rng()));
    out.resize(n);
  }
  return out;
}

TEST(LzwPack, EmptyInputIsClearThenEnd) {
  EXPECT_EQ(PackLZW({}), (Bytes{3, 0x00, 0x03, 0x02}));
  EXPECT_EQ(Unpack(PackLZW({})).result.status, Status::kClean);
}

TEST(LzwPack, RoundTripsAndKeepsTheFraming) {
  struct Sized {
    const char* kind;
    std::size_t size;
  };
  const std::vector<Sized> inputs = {
      {"random", 1},    {"text", 2},        {"random", 254},  {"random", 255},
      {"random", 256},  {"random", 3838},   {"random", 3839}, {"random", 3840},
      {"random", 3841}, {"random", 100000}, {"text", 300000}, {"exe", 400000},
      {"runs", 300000}, {"text", 7679},     {"random", 7680}, {"random", 11520},
  };
  for (const Sized& in : inputs) {
    const Bytes data = Sample(in.kind, in.size, static_cast<std::uint32_t>(in.size));
    SCOPED_TRACE(std::string(in.kind) + " " + std::to_string(in.size));
    const Bytes packed = PackLZW(data);
    ExpectPackerFraming(packed);
    const Decoded d = Unpack(packed);
    EXPECT_EQ(d.result.status, Status::kClean);
    EXPECT_TRUE(d.bytes == data);
    if (packed.size() > 255) {
      EXPECT_EQ(packed[0], 255);
    }
  }
}

// Megabytes of varied text and code through the streaming decoder: its window slides several
// times, and strings copied from output written before a slide must be read at their new place
// (a run of one byte would come out the same from any offset).
TEST(LzwDecode, StreamsMegabytesOfVariedDataThroughTheSlidingWindow) {
  Bytes data = Sample("text", std::size_t{3} << 20, 11);
  const Bytes code = Sample("exe", std::size_t{2} << 20, 12);
  data.insert(data.end(), code.begin(), code.end());
  const Bytes packed = PackLZW(data);
  Collect sink;
  const Result r = Decode(packed, sink);
  EXPECT_EQ(r.status, Status::kClean);
  EXPECT_EQ(r.bytes_out, data.size());
  ASSERT_EQ(sink.bytes.size(), data.size());
  const auto [got, want] = std::mismatch(sink.bytes.begin(), sink.bytes.end(), data.begin());
  EXPECT_TRUE(got == sink.bytes.end()) << "first differing byte at " << (got - sink.bytes.begin());
}

TEST(LzwPack, EveryLengthNearAFullTable) {
  // Random bytes make one code per byte, so these lengths end the data on every code number
  // around the clear, including the code that fills entry 4095.
  for (std::size_t n = 3830; n <= 3850; ++n) {
    const Bytes data = Sample("random", n, 77);
    const Bytes packed = PackLZW(data);
    ExpectPackerFraming(packed);
    EXPECT_TRUE(Unpack(packed).bytes == data) << n;
  }
  // Runs of one byte: code k of a generation stands for k bytes, and codes 2 to 3839 fill
  // entries 258 to 4095, so a run of 1 + 2 + ... + 3839 bytes ends exactly as entry 4095 fills.
  for (const std::size_t n : {std::size_t{3839} * 3840 / 2, std::size_t{3840} * 3841 / 2 + 10}) {
    const Bytes run(n, 0);
    const Bytes packed = PackLZW(run);
    ExpectPackerFraming(packed);
    EXPECT_TRUE(Unpack(packed).bytes == run) << n;
  }
}

// --- against the reference --------------------------------------------------------------------

TEST(LzwDecode, MatchesTheReferenceOnDamagedStreams) {
  std::mt19937 rng(9);
  for (int round = 0; round < 600; ++round) {
    const Bytes data = Sample(round % 3 == 0   ? "text"
                              : round % 3 == 1 ? "exe"
                                               : "random",
                              1 + rng() % 6000, rng());
    Bytes packed = PackLZW(data);
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % packed.size();
      switch (rng() % 4) {
        case 0:
          packed[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          packed[at] = static_cast<std::uint8_t>(rng());
          break;
        case 2:
          packed.resize(at + 1);
          break;
        default:
          packed.insert(packed.begin() + static_cast<std::ptrdiff_t>(at),
                        static_cast<std::uint8_t>(rng()));
          break;
      }
    }
    ExpectLikeReference(packed, "round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(LzwDecode, MatchesTheReferenceOnRandomCodes) {
  std::mt19937 rng(10);
  for (int round = 0; round < 400; ++round) {
    // Mostly plausible codes (near the free entry), with clears, invalid codes and noise.
    std::vector<Code> codes;
    unsigned free_code = 258;
    bool after_clear = true;
    if (rng() % 4 != 0) codes.push_back({256, 9});
    const int n = 1 + static_cast<int>(rng() % 5000);
    for (int k = 0; k < n; ++k) {
      const unsigned width = free_code < 512    ? 9
                             : free_code < 1024 ? 10
                             : free_code < 2048 ? 11
                                                : 12;
      unsigned code;
      const unsigned pick = rng() % 100;
      if (pick < 2)
        code = 256;
      else if (pick < 40)
        code = rng() % 256;
      else if (pick < 95)
        code = free_code - std::min<unsigned>(free_code - 258, rng() % 8) - (rng() % 2);
      else
        code = rng() & ((1u << width) - 1);
      if (code == 257) code = 258;
      codes.push_back({code, width});
      if (code == 256) {
        free_code = 258;
        after_clear = true;
      } else if (after_clear) {
        after_clear = false;
      } else if (free_code < 4096) {
        ++free_code;
      }
    }
    if (rng() % 2)
      codes.push_back({257, free_code < 512    ? 9u
                            : free_code < 1024 ? 10u
                            : free_code < 2048 ? 11u
                                               : 12u});
    std::vector<unsigned> sizes = {255};
    if (rng() % 3 == 0) {
      sizes = {static_cast<unsigned>(1 + rng() % 256), static_cast<unsigned>(1 + rng() % 256)};
    }
    ExpectLikeReference(Frame(PackBits(codes), sizes), "codes round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(LzwDecode, MatchesTheReferenceOnNoise) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    Bytes packed(rng() % 3000);
    for (auto& b : packed) b = static_cast<std::uint8_t>(rng());
    if (!packed.empty() && rng() % 2) packed[0] = 255;
    ExpectLikeReference(packed, "noise round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(LzwStatus, Names) {
  EXPECT_STREQ(StatusName(Status::kClean), "clean");
  EXPECT_STREQ(StatusName(Status::kTruncated), "truncated");
  EXPECT_STREQ(StatusName(Status::kInvalidCode), "invalid code");
  EXPECT_STREQ(StatusName(Status::kOverflow), "overflow");
  EXPECT_STREQ(StatusName(Status::kAborted), "aborted");
}

}  // namespace
}  // namespace formats::lzw
