// LZW packers, whole and streaming: greedy longest match against a dictionary that tracks the
// decoder's table code for code, so that width changes and the clear code fall exactly where the
// decoder expects them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/lzw.h"
#include "formats/lzw_codes.h"
#include "formats/lzw_pack.h"

namespace formats::lzw {
namespace {

using codes::kClear;
using codes::kEnd;
using codes::kFirstFree;
using codes::kTableSize;
using codes::WidthFor;

// Codes, least significant bit first, into a buffer sized beforehand for the worst case.
class BitWriter {
 public:
  explicit BitWriter(std::size_t max_bytes) : bytes_(max_bytes + 8) {}
  void Put(unsigned code, unsigned width) {
    acc_ |= std::uint64_t{code} << nbits_;
    nbits_ += width;
    if (nbits_ >= 32) {
      for (int i = 0; i < 4; ++i) bytes_[size_++] = static_cast<std::uint8_t>(acc_ >> (8 * i));
      acc_ >>= 32;
      nbits_ -= 32;
    }
  }
  static constexpr bool Good() { return true; }  // a buffer never refuses
  // The data bytes, the last one padded with zero bits.
  std::span<const std::uint8_t> Finish() {
    for (; nbits_ > 0; nbits_ = nbits_ > 8 ? nbits_ - 8 : 0) {
      bytes_[size_++] = static_cast<std::uint8_t>(acc_);
      acc_ >>= 8;
    }
    return {bytes_.data(), size_};
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
  std::uint64_t acc_ = 0;
  unsigned nbits_ = 0;
};

// The packer's dictionary: (prefix code, byte) to code, open addressing. A slot holds its
// generation in the high half, so a clear code empties the table without touching it.
class Dictionary {
 public:
  static constexpr unsigned kBits = 13;  // 8192 slots for at most 3838 keys
  static_assert((1u << kBits) >= 2 * (kTableSize - kFirstFree), "at most half full");
  static_assert(kTableSize == 1u << 12, "a slot keeps its code in its low 12 bits");
  Dictionary() : slots_(std::size_t{1} << kBits, 0) {}
  void Clear() { ++generation_; }
  // The code for key (prefix << 8 | byte), or 0 when absent; on absence, slot_ marks where
  // Insert puts it.
  unsigned Find(std::uint32_t key) {
    std::size_t i = (key * 0x9E3779B1u) >> (32 - kBits);
    for (;; i = (i + 1) & ((std::size_t{1} << kBits) - 1)) {
      const std::uint64_t s = slots_[i];
      if ((s >> 32) != generation_) {
        slot_ = i;
        return 0;
      }
      if (static_cast<std::uint32_t>(s) >> 12 == key) return static_cast<std::uint32_t>(s) & 4095;
    }
  }
  void Insert(std::uint32_t key, unsigned code) {
    slots_[slot_] = (std::uint64_t{generation_} << 32) | (key << 12) | code;
  }

 private:
  std::vector<std::uint64_t> slots_;
  std::uint32_t generation_ = 1;
  std::size_t slot_ = 0;
};

// The greedy packing loop, the one that PackLZW and Packer share: longest match against a
// dictionary that tracks the decoder's table code for code. Input may come in pieces of any
// size; the codes go to a Codes sink, which has Put(code, width) and Good() (false: it refuses
// more, and packing stops).
class Matcher {
 public:
  // A new stream: an empty dictionary, the clear code put.
  template <class Codes>
  void Begin(Codes& codes) {
    dict_.Clear();
    have_w_ = false;
    dec_free_ = kFirstFree;
    after_clear_ = true;
    codes.Put(kClear, WidthFor(kFirstFree));
  }

  // Packs data after the bytes fed before: each code that no later byte can lengthen goes out.
  // False when codes stopped being Good.
  template <class Codes>
  bool Feed(std::span<const std::uint8_t> data, Codes& codes) {
    std::size_t i = 0;
    if (!have_w_ && !data.empty()) {
      w_ = data[0];
      have_w_ = true;
      i = 1;
    }
    // On locals, so that the compiler keeps them in registers across the codes' byte stores.
    unsigned w = w_, dec_free = dec_free_;
    bool after_clear = after_clear_;
    bool good = true;
    for (; i < data.size(); ++i) {
      const unsigned c = data[i];
      const std::uint32_t key = (w << 8) | c;
      const unsigned found = dict_.Find(key);
      if (found != 0) {
        w = found;
        continue;
      }
      Emit(codes, w, dec_free, after_clear);
      if (dec_free == kTableSize) {
        // The decoder has just filled entry 4095: the next code is the clear code, at 12 bits.
        codes.Put(kClear, WidthFor(dec_free));
        dict_.Clear();
        dec_free = kFirstFree;
        after_clear = true;
      } else {
        // The entry the decoder fills when it reads the next code: w's string and c.
        dict_.Insert(key, dec_free);
      }
      w = c;
      if (!codes.Good()) {
        good = false;
        break;
      }
    }
    w_ = w;
    dec_free_ = dec_free;
    after_clear_ = after_clear;
    return good;
  }

  // Ends the stream: the last match's code, a clear code when that filled the table, and the
  // end code at the width then in force.
  template <class Codes>
  void Finish(Codes& codes) {
    if (have_w_) {
      Emit(codes, w_, dec_free_, after_clear_);
      if (dec_free_ == kTableSize) {
        codes.Put(kClear, WidthFor(dec_free_));
        dec_free_ = kFirstFree;
      }
    }
    codes.Put(kEnd, WidthFor(dec_free_));
  }

 private:
  // Puts code at the width the decoder reads it with, and counts the entry the decoder adds on
  // reading it (the rule in lzw_codes.h: none for the first code after a clear).
  template <class Codes>
  static void Emit(Codes& codes, unsigned code, unsigned& dec_free, bool& after_clear) {
    codes.Put(code, WidthFor(dec_free));
    if (after_clear) {
      after_clear = false;
    } else {
      ++dec_free;
    }
  }

  Dictionary dict_;
  // w_: the code of the longest match of the bytes fed since the last code put (valid while
  // have_w_). dec_free_: the decoder's next free entry once it has read the codes put so far,
  // kFirstFree to kTableSize - 1 between calls (a clear code follows at once when it reaches
  // kTableSize); it is also the entry this side adds for the code put last. after_clear_: no
  // code has been put since the last clear code.
  unsigned w_ = 0;
  bool have_w_ = false;
  unsigned dec_free_ = kFirstFree;
  bool after_clear_ = true;
};

}  // namespace

Tarab PackLZW(std::span<const std::uint8_t> data) {
  // At most one code per input byte, a clear code per 3839 codes, plus clear, end and a clear
  // before the end: 12 bits each at most.
  const std::size_t max_codes = data.size() + data.size() / 3839 + 4;
  BitWriter bits(max_codes * 12 / 8 + 8);
  Matcher matcher;
  matcher.Begin(bits);
  matcher.Feed(data, bits);
  matcher.Finish(bits);

  const std::span<const std::uint8_t> body = bits.Finish();
  Tarab packed;
  packed.reserve(body.size() + body.size() / 255 + 1);
  for (std::size_t at = 0; at < body.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, body.size() - at);
    packed.push_back(static_cast<std::uint8_t>(n));
    packed.insert(packed.end(), body.begin() + at, body.begin() + at + n);
  }
  return packed;
}

// The stream of Packer: the codes of the shared loop made into sub-blocks as their bytes come out
// instead of after the last one, and handed to the sink a chunk at a time.
struct Packer::State {
  explicit State(Sink& sink) : out(sink) { chunk.reserve(kChunkSize); }

  // A new stream: the state PackLZW starts from, with its clear code put.
  void Begin() {
    acc = 0;
    nbits = 0;
    chunk.clear();
    in_block = 0;
    bytes_out = 0;
    failed = false;
    matcher.Begin(*this);
  }

  Matcher matcher;
  // Code bits not yet whole bytes: fewer than 8 between codes.
  std::uint64_t acc = 0;
  unsigned nbits = 0;
  // The chunk being filled: whole sub-blocks, then the open one, whose length byte is at
  // block_at and which holds in_block (< 255) data bytes. Never more than kChunkSize bytes.
  std::vector<std::uint8_t> chunk;
  std::size_t block_at = 0;
  unsigned in_block = 0;
  Sink& out;
  std::uint64_t bytes_out = 0;
  bool failed = false;  // the sink refused a chunk; nothing more goes out

  // Hands the chunk to the sink; it must hold whole sub-blocks only.
  void Send() {
    if (!failed && !chunk.empty()) {
      if (out.Write(chunk.data(), chunk.size())) {
        bytes_out += chunk.size();
      } else {
        failed = true;
      }
    }
    chunk.clear();
  }
  void Byte(std::uint8_t b) {
    if (in_block == 0) {
      block_at = chunk.size();
      chunk.push_back(0);
    }
    chunk.push_back(b);
    if (++in_block == 255) {
      chunk[block_at] = 255;
      in_block = 0;
      // A next sub-block would not fit: the chunk goes, ending with this one.
      if (chunk.size() + 256 > kChunkSize) Send();
    }
  }
  // The Codes side of the shared loop. The bits are worked on in locals: the chunk's byte stores
  // could otherwise alias acc and nbits and make the compiler reload them for every byte.
  void Put(unsigned code, unsigned width) {
    std::uint64_t bits = acc | std::uint64_t{code} << nbits;
    unsigned count = nbits + width;
    for (; count >= 8; count -= 8, bits >>= 8) Byte(static_cast<std::uint8_t>(bits));
    acc = bits;
    nbits = count;
  }
  bool Good() const { return !failed; }
};

Packer::Packer(Sink& out) : state_(std::make_unique<State>(out)) {
  state_->Begin();
}

Packer::~Packer() = default;

void Packer::Restart() {
  state_->Begin();
  bytes_in_ = 0;
  finished_ = false;
}

std::uint64_t Packer::bytes_out() const {
  return state_->bytes_out;
}

bool Packer::Write(std::span<const std::uint8_t> data) {
  State& s = *state_;
  if (s.failed || finished_) return false;
  bytes_in_ += data.size();
  return s.matcher.Feed(data, s);
}

bool Packer::Finish() {
  State& s = *state_;
  if (s.failed || finished_) return false;
  finished_ = true;
  s.matcher.Finish(s);
  if (s.nbits > 0) s.Byte(static_cast<std::uint8_t>(s.acc));  // zero bits above the end code
  if (s.in_block != 0) s.chunk[s.block_at] = static_cast<std::uint8_t>(s.in_block);
  s.Send();
  return !s.failed;
}

}  // namespace formats::lzw
