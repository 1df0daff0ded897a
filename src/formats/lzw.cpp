// LZW decoder: one pass over the codes, strings copied from output already written (a static
// table gives each entry's place and length), with an exact chain walk for damaged generations.
#include "formats/lzw.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace formats::lzw {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;  // every code a 12-bit width can name
constexpr unsigned kMaxWidth = 12;
constexpr std::size_t kStackSize = 4096;  // longest chain walked before the stream counts as looped
// Room checked before each code: the longest string plus the 16-byte over-copy.
constexpr std::size_t kRoom = kStackSize + 64;

// Streaming window: output stays here until handed out; the newest kKeep bytes survive a slide so
// that most table strings can still be copied from output already written.
constexpr std::size_t kWindow = std::size_t{1} << 20;
constexpr std::size_t kKeep = std::size_t{512} << 10;
constexpr std::size_t kGone = ~std::size_t{0};

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];  // folds to one load on little-endian hosts
  return v;
}

// Copies n bytes from src to dst in 16-byte steps, writing up to 15 bytes past dst + n. Needs
// src + n <= dst (the source is output written earlier); the first step goes through a register,
// so a source closer than 16 bytes is read before it is overwritten.
inline void OverCopy(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::uint8_t tmp[16];
  std::memcpy(tmp, src, 16);
  std::memcpy(dst, tmp, 16);
  for (std::size_t i = 16; i < n; i += 16) std::memcpy(dst + i, src + i, 16);
}

// Every literal's string, for copies in 16-byte steps like any other string.
struct Alphabet {
  alignas(16) std::uint8_t bytes[256 + 16];
  constexpr Alphabet() : bytes() {
    for (unsigned i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  }
};
constexpr Alphabet kAlphabet;

// One table entry. src/len: a copy of the entry's string (the alphabet for a literal, else output
// already written; null once it has left the streaming window); prefix/suffix: its chain form.
// While a generation runs on the fast path, src/len/suffix of entry free_ are preset to the
// special case's string (previous string + its first byte), and suffix is corrected once the
// next string's first byte is known.
struct Entry {
  const std::uint8_t* src;
  std::uint16_t len;
  std::uint16_t prefix;
  std::uint8_t suffix;
  std::uint8_t first;  // the string's first byte
};

// The data bytes of all sub-blocks form one bit stream; bits holds count of its bits, lowest
// first. Bits above count are either 0 or the very bytes that come next, so OR-ing the next bytes
// in again is harmless. A value type, so that the decode loop keeps it in registers.
struct BitReader {
  const std::uint8_t* in;
  const std::uint8_t* end;
  unsigned block_left = 0;  // data bytes left in the current sub-block
  std::uint64_t bits = 0;
  unsigned count = 0;

  // Tops the buffer up to at least 57 bits, or to what the input still holds.
  void Refill() {
    if (block_left >= 8 && end - in >= 8) {
      bits |= Load64(in) << count;
      const unsigned taken = (63 - count) >> 3;
      in += taken;
      block_left -= taken;
      count |= 56;
      return;
    }
    while (count <= 56) {
      if (block_left == 0) {
        if (in == end) return;
        block_left = *in++;
        if (block_left == 0) block_left = 256;  // the counter is 8 bits wide
      }
      if (in == end) return;  // also a length byte that is the input's last byte
      bits |= std::uint64_t{*in++} << count;
      count += 8;
      --block_left;
    }
  }
};

template <bool kStreaming>
class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> packed, const InvalidCodeHook& hook, Sink* sink,
          Tarab* whole)
      : reader_{packed.data(), packed.data() + packed.size()},
        in_begin_(packed.data()),
        hook_(hook),
        sink_(sink),
        whole_(whole) {
    for (unsigned i = 0; i < kClear; ++i) {
      const std::uint8_t b = kAlphabet.bytes[i];
      table_[i] = {&kAlphabet.bytes[i], 1, 0, b, b};
    }
    // A first guess of twice the packed size; growth extrapolates from the input used so far.
    Tarab& buffer = kStreaming ? window_ : *whole_;
    const std::size_t guess = packed.size() * 2 + 1024;
    buffer.assign((kStreaming ? std::min(guess, kWindow) : guess) + kRoom, 0);
    buf_ = buffer.data();
    cap_ = buffer.size();
  }

  Result Run() {
    Status end = DecodeCodes();
    if constexpr (kStreaming) {
      if (end != Status::kAborted && !Flush(cur_ - flushed_)) end = Status::kAborted;
    } else {
      whole_->resize(cur_);
      result_.bytes_out = cur_;
    }
    if (end == Status::kClean && (result_.invalid_codes > 0 || bad_first_code_))
      end = Status::kInvalidCode;
    result_.status = end;
    return result_;
  }

 private:
  // --- table --------------------------------------------------------------------------------
  void ResetTable() {
    free_ = kFirstFree;
    width_ = 9;
    max_code_ = 512;
    after_clear_ = true;
    dynamic_ = false;
    fast_bound_ = 0;  // the next code takes the slow path, which handles a first code
  }

  // The byte a chain walk stores for entry e, and whether the walk goes on to its prefix: only
  // entries filled in this generation link on; the rest stand for their own byte (a literal) or
  // 0 (the clear and end codes, and entries not filled yet).
  bool Filled(unsigned e) const { return e >= kFirstFree && e < free_; }
  std::uint8_t ChainByte(unsigned e) const {
    if (e < kClear) return static_cast<std::uint8_t>(e);
    return Filled(e) ? table_[e].suffix : 0;
  }

  // Walks e's chain into stack_ from index i on; the count of bytes stored, or 0 when the chain
  // is longer than the stack (a loop: no chain of a generation is longer than 3840 bytes).
  std::size_t Walk(unsigned e, std::size_t i) {
    for (;;) {
      if (i >= kStackSize) return 0;
      stack_[i++] = ChainByte(e);
      if (!Filled(e)) return i;
      e = table_[e].prefix;
    }
  }

  // Entries 258 to free_ (the preset one included) as offsets, to survive a move of the buffer.
  // Before a generation's first code, and in a generation that walks chains, none is live.
  unsigned LiveEnd() const {
    return dynamic_ || after_clear_ ? kFirstFree : std::min(free_ + 1, kTableSize);
  }

  // Makes room for one more string at cur_: grows the buffer (the streaming window up to its
  // cap), else slides the window, dropping output handed out long ago.
  void EnsureRoom() {
    if (cur_ + kRoom <= cap_) return;
    Tarab& buffer = kStreaming ? window_ : *whole_;
    const std::size_t used = static_cast<std::size_t>(reader_.in - in_begin_) + 1;
    const std::size_t total = static_cast<std::size_t>(reader_.end - in_begin_) + 1;
    const double expected =
        static_cast<double>(cur_) * static_cast<double>(total) / static_cast<double>(used) * 1.125;
    std::size_t want = std::max(buffer.size() + buffer.size() / 2, cur_ + kRoom);
    if (expected < 1e15) want = std::max(want, static_cast<std::size_t>(expected) + kRoom);
    if (kStreaming && want > kWindow + kRoom) {
      if (cur_ > kWindow) {
        Slide();
        return;
      }
      want = kWindow + kRoom;
    }
    const std::uint8_t* const null = nullptr;
    std::size_t offsets[kTableSize];
    for (unsigned e = kFirstFree; e < LiveEnd(); ++e) {
      const std::uint8_t* src = table_[e].src;
      offsets[e] = src == null ? kGone : static_cast<std::size_t>(src - buf_);
    }
    buffer.resize(want);
    buf_ = buffer.data();
    cap_ = buffer.size();
    for (unsigned e = kFirstFree; e < LiveEnd(); ++e)
      table_[e].src = offsets[e] == kGone ? nullptr : buf_ + offsets[e];
  }

  // Keeps the newest kKeep bytes of the window. Everything older has been handed out: flushes
  // lag the output by less than 64 KiB and a string.
  void Slide() {
    const std::size_t shift = cur_ - kKeep;
    std::memmove(buf_, buf_ + shift, kKeep);
    for (unsigned e = kFirstFree; e < LiveEnd(); ++e) {
      Entry& entry = table_[e];
      if (entry.src == nullptr) continue;
      const std::size_t at = static_cast<std::size_t>(entry.src - buf_);
      entry.src = at < shift ? nullptr : buf_ + (at - shift);
    }
    cur_ -= shift;
    flushed_ -= shift;
  }

  bool Flush(std::size_t n) {
    while (n > 0) {
      const std::size_t part = std::min(n, kChunkSize);
      if (!sink_->Write(buf_ + flushed_, part)) return false;
      flushed_ += part;
      result_.bytes_out += part;
      n -= part;
    }
    return true;
  }

  void Invalid() {
    ++result_.invalid_codes;
    if (hook_) hook_();
  }

  // After a string of len bytes at out for code: finishes the entry being made (its last byte is
  // this string's first), counts it, widens codes at 512/1024/2048, and presets the next one.
  void Advance(std::uint8_t* out, std::size_t len, unsigned code) {
    const std::uint8_t first = out[0];
    if (free_ < kTableSize) {
      table_[free_].suffix = first;
      ++free_;
      if (free_ == max_code_ && width_ < kMaxWidth) {
        ++width_;
        max_code_ <<= 1;
      }
      if (free_ < kTableSize) {
        table_[free_] = {out, static_cast<std::uint16_t>(len + 1), static_cast<std::uint16_t>(code),
                         first, first};
      }
    }
    old_ = code;
    cur_ += len;
  }

  // The string of a table code (or of the entry being made) on the fast path; its length.
  std::size_t CopyEntry(std::uint8_t* out, unsigned e) {
    const Entry& entry = table_[e];
    const std::size_t len = entry.len;
    if (kStreaming && entry.src == nullptr) {
      // Left the window: rebuild it from the chain, last byte first.
      std::uint8_t* p = out + len;
      *--p = entry.suffix;
      unsigned c = entry.prefix;
      while (c >= kFirstFree) {
        *--p = table_[c].suffix;
        c = table_[c].prefix;
      }
      *--p = static_cast<std::uint8_t>(c);
    } else {
      // A special case's source ends where out begins; its last byte comes from suffix.
      OverCopy(out, entry.src, len);
      out[len - 1] = entry.suffix;
    }
    return len;
  }

  // Writes one code's string at cur_ through the exact chain walk; false on a looped chain.
  bool EmitWalked(unsigned code) {
    std::size_t n;
    std::uint8_t first;
    if (code < free_) {
      n = Walk(code, 0);
      if (n == 0) return false;
      first = stack_[n - 1];
    } else {
      n = Walk(old_, 1);
      if (n == 0) return false;
      first = stack_[n - 1];
      stack_[0] = first;
    }
    std::uint8_t* out = buf_ + cur_;
    for (std::size_t i = 0; i < n; ++i) out[i] = stack_[n - 1 - i];
    if (free_ < kTableSize) {
      Entry& e = table_[free_];
      e = {nullptr, 0, static_cast<std::uint16_t>(old_), first, 0};
      ++free_;
      if (free_ == max_code_ && width_ < kMaxWidth) {
        ++width_;
        max_code_ <<= 1;
      }
    }
    old_ = code;
    cur_ += n;
    return true;
  }

  // Every code the fast path does not take: clear and end codes, the first code after a clear,
  // codes above free_, and all codes of a generation whose strings change as it fills.
  Status SlowCode(unsigned code) {
    if (code == kClear) {
      ResetTable();
      return Status::kClean;
    }
    std::uint8_t* out = buf_ + cur_;
    if (after_clear_) {
      // Stands for its literal; a table code names an empty entry, whose byte is 0.
      after_clear_ = false;
      out[0] = code < kClear ? static_cast<std::uint8_t>(code) : 0;
      if (code >= kFirstFree) bad_first_code_ = true;
      table_[free_] = {out, 2, static_cast<std::uint16_t>(code), out[0], out[0]};
      old_ = code;
      cur_ += 1;
      fast_bound_ = code < kClear ? free_ + 1 : 0;
      return Status::kClean;
    }
    // An entry about to take a prefix that is not filled yet makes this generation's strings
    // change as the table fills: decode the rest of it by walking chains.
    if (old_ >= free_) dynamic_ = true;
    if (code > free_) Invalid();
    if (dynamic_) return EmitWalked(code) ? Status::kClean : Status::kOverflow;
    // Above free_ on a sound table: decoded as the special case, from the preset entry.
    Advance(out, CopyEntry(out, std::min(code, free_)), code);
    fast_bound_ = 0;  // the next entry's prefix is this unfilled code: the generation turns
    return Status::kClean;
  }

  Status DecodeCodes() {
    ResetTable();  // a stream that does not begin with a clear code reads as if it did
    BitReader r = reader_;
    Entry* const table = table_;
    for (;;) {
      // The fast path on locals: the compiler keeps them in registers although every byte store
      // to the output may alias them.
      std::uint8_t* out = buf_ + cur_;
      const std::uint8_t* room_end = buf_ + cap_ - kRoom;
      unsigned free = free_, width = width_, max_code = max_code_, bound = fast_bound_, old = old_;
      unsigned code = 0;
      bool have_code = false;
      for (;;) {
        if (r.count < width) {
          r.Refill();
          if (r.count < width) break;
        }
        code = static_cast<unsigned>(r.bits) & ((1u << width) - 1);
        r.bits >>= width;
        r.count -= width;
        have_code = true;
        if (code >= bound || (code >> 1) == (kClear >> 1) || out > room_end) break;
        have_code = false;
        const Entry e = table[code];
        if (kStreaming && e.src == nullptr) {
          have_code = true;
          break;
        }
        // A special case's source ends one byte into out; its last byte comes from suffix.
        OverCopy(out, e.src, e.len);
        out[e.len - 1] = e.suffix;
        if (free < kTableSize) {
          table[free].suffix = e.first;
          ++free;
          if (free == max_code && width < kMaxWidth) {
            ++width;
            max_code <<= 1;
          }
          if (free < kTableSize) {
            table[free] = {out, static_cast<std::uint16_t>(e.len + 1),
                           static_cast<std::uint16_t>(code), e.first, e.first};
            bound = free + 1;
          }
        }
        old = code;
        out += e.len;
        if constexpr (kStreaming) {
          if (static_cast<std::size_t>(out - buf_) - flushed_ >= kChunkSize) {
            cur_ = static_cast<std::size_t>(out - buf_);
            if (!Flush(kChunkSize)) return Status::kAborted;
          }
        }
      }
      cur_ = static_cast<std::size_t>(out - buf_);
      free_ = free;
      width_ = width;
      max_code_ = max_code;
      fast_bound_ = bound;
      old_ = old;
      if (!have_code) return Status::kTruncated;  // the short code is dropped

      // The slow path, one code on the members.
      reader_.in = r.in;
      if (code == kEnd) return Status::kClean;
      EnsureRoom();
      if (code < fast_bound_ && code != kClear) {
        std::uint8_t* at = buf_ + cur_;
        Advance(at, CopyEntry(at, code), code);
        if (free_ < kTableSize) fast_bound_ = free_ + 1;
      } else {
        const Status s = SlowCode(code);
        if (s != Status::kClean) return s;
      }
      if constexpr (kStreaming) {
        if (cur_ - flushed_ >= kChunkSize && !Flush(kChunkSize)) return Status::kAborted;
      }
    }
  }

  BitReader reader_;  // its position is brought up to date before each slow-path code
  const std::uint8_t* in_begin_;

  // Table. Codes below fast_bound_ (but the clear code) take the fast path.
  Entry table_[kTableSize];
  unsigned free_ = kFirstFree;
  unsigned width_ = 9;
  unsigned max_code_ = 512;
  unsigned fast_bound_ = 0;
  unsigned old_ = 0;
  bool after_clear_ = true;
  bool dynamic_ = false;
  bool bad_first_code_ = false;
  std::uint8_t stack_[kStackSize];

  // Output: buf_[0, cur_) written, buf_[0, flushed_) handed out.
  std::uint8_t* buf_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t cur_ = 0;
  std::size_t flushed_ = 0;
  std::vector<std::uint8_t> window_;

  const InvalidCodeHook& hook_;
  Sink* sink_;
  Tarab* whole_;
  Result result_;
};

}  // namespace

Result Decode(std::span<const std::uint8_t> packed, Sink& sink, const InvalidCodeHook& hook) {
  auto decoder = std::make_unique<Decoder<true>>(packed, hook, &sink, nullptr);
  return decoder->Run();
}

Result DeLZW(const Tarab& Packed, Tarab& Unpacked, const InvalidCodeHook& hook) {
  Unpacked.clear();
  auto decoder = std::make_unique<Decoder<false>>(Packed, hook, nullptr, &Unpacked);
  return decoder->Run();
}

const char* StatusName(Status status) {
  switch (status) {
    case Status::kClean:
      return "clean";
    case Status::kTruncated:
      return "truncated";
    case Status::kInvalidCode:
      return "invalid code";
    case Status::kOverflow:
      return "overflow";
    case Status::kAborted:
      return "aborted";
  }
  return "unknown";
}

}  // namespace formats::lzw
