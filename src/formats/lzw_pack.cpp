// LZW packers, whole and streaming: greedy longest match against a dictionary that tracks the
// decoder's table code for code, so that width changes and the clear code fall exactly where the
// decoder expects them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/lzw.h"
#include "formats/lzw_pack.h"

namespace formats::lzw {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;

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

// The width of the next code when the decoder's next free entry is free_code.
inline unsigned WidthFor(unsigned free_code) {
  return free_code < 512 ? 9 : free_code < 1024 ? 10 : free_code < 2048 ? 11 : 12;
}

}  // namespace

Tarab PackLZW(std::span<const std::uint8_t> data) {
  // At most one code per input byte, a clear code per 3839 codes, plus clear, end and a clear
  // before the end: 12 bits each at most.
  const std::size_t max_codes = data.size() + data.size() / 3839 + 4;
  BitWriter bits(max_codes * 12 / 8 + 8);
  Dictionary dict;

  bits.Put(kClear, 9);
  // dec_free: the decoder's next free entry once it has read the codes written so far; it adds
  // an entry for every code but the first after a clear. next: the entry this side adds for the
  // code just written, which the decoder fills one code later.
  unsigned dec_free = kFirstFree;
  unsigned next = kFirstFree;
  bool after_clear = true;
  auto emit = [&](unsigned code) {
    bits.Put(code, WidthFor(dec_free));
    if (after_clear) {
      after_clear = false;
    } else {
      ++dec_free;
    }
  };

  if (!data.empty()) {
    unsigned w = data[0];
    for (std::size_t i = 1; i < data.size(); ++i) {
      const unsigned c = data[i];
      const std::uint32_t key = (w << 8) | c;
      const unsigned found = dict.Find(key);
      if (found != 0) {
        w = found;
        continue;
      }
      emit(w);
      if (dec_free == kTableSize) {
        // The decoder has just filled entry 4095: the next code is the clear code, at 12 bits.
        bits.Put(kClear, 12);
        dict.Clear();
        dec_free = next = kFirstFree;
        after_clear = true;
      } else if (next < kTableSize) {
        dict.Insert(key, next++);
      }
      w = c;
    }
    emit(w);
    if (dec_free == kTableSize) {
      bits.Put(kClear, 12);
      dec_free = kFirstFree;
    }
  }
  bits.Put(kEnd, WidthFor(dec_free));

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

// The packing loop of PackLZW with its locals kept between pieces, and the sub-blocks made as the
// codes' bytes come out instead of after the last one.
struct Packer::State {
  explicit State(Sink& sink) : out(sink) { chunk.reserve(kChunkSize); }

  // A new stream: the state PackLZW starts from, with its clear code put.
  void Begin() {
    dict.Clear();
    w = 0;
    have_w = false;
    dec_free = next = kFirstFree;
    after_clear = true;
    acc = 0;
    nbits = 0;
    chunk.clear();
    in_block = 0;
    bytes_out = 0;
    failed = false;
    Put(kClear, 9);
  }

  Dictionary dict;
  // As in PackLZW: w is the code of the longest match so far (valid once have_w), dec_free the
  // decoder's next free entry after the codes written, next the entry this side fills next.
  unsigned w = 0;
  bool have_w = false;
  unsigned dec_free = kFirstFree;
  unsigned next = kFirstFree;
  bool after_clear = true;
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
  void Put(unsigned code, unsigned width) {
    acc |= std::uint64_t{code} << nbits;
    nbits += width;
    while (nbits >= 8) {
      Byte(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      nbits -= 8;
    }
  }
  void Emit(unsigned code) {
    Put(code, WidthFor(dec_free));
    if (after_clear) {
      after_clear = false;
    } else {
      ++dec_free;
    }
  }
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
  std::size_t i = 0;
  if (!s.have_w && !data.empty()) {
    s.w = data[0];
    s.have_w = true;
    i = 1;
  }
  unsigned w = s.w;
  for (; i < data.size(); ++i) {
    const unsigned c = data[i];
    const std::uint32_t key = (w << 8) | c;
    const unsigned found = s.dict.Find(key);
    if (found != 0) {
      w = found;
      continue;
    }
    s.Emit(w);
    if (s.dec_free == kTableSize) {
      // The decoder has just filled entry 4095: the next code is the clear code, at 12 bits.
      s.Put(kClear, 12);
      s.dict.Clear();
      s.dec_free = s.next = kFirstFree;
      s.after_clear = true;
    } else if (s.next < kTableSize) {
      s.dict.Insert(key, s.next++);
    }
    w = c;
    if (s.failed) return false;
  }
  s.w = w;
  return true;
}

bool Packer::Finish() {
  State& s = *state_;
  if (s.failed || finished_) return false;
  finished_ = true;
  if (s.have_w) {
    s.Emit(s.w);
    if (s.dec_free == kTableSize) {
      s.Put(kClear, 12);
      s.dec_free = kFirstFree;
    }
  }
  s.Put(kEnd, WidthFor(s.dec_free));
  if (s.nbits > 0) s.Byte(static_cast<std::uint8_t>(s.acc));  // zero bits above the end code
  if (s.in_block != 0) s.chunk[s.block_at] = static_cast<std::uint8_t>(s.in_block);
  s.Send();
  return !s.failed;
}

}  // namespace formats::lzw
