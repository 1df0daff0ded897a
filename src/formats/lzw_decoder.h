// The LZW decoding machine shared by the streaming and the whole-array entry points (lzw.cpp and
// lzw_whole.cpp, kept apart so that a program that only streams does not link the other's loop):
// one pass over the codes, strings copied from output already written (the table keeps each
// entry's place and length there), with an exact chain walk for damaged generations. Internal to
// formats/; callers use lzw.h.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "formats/bytes.h"
#include "formats/lzw.h"
#include "formats/lzw_codes.h"

namespace formats::lzw::detail {

using codes::CountEntry;
using codes::kClear;
using codes::kEnd;
using codes::kFirstFree;
using codes::kMaxWidth;
using codes::kTableSize;
using codes::NextFree;
using codes::WidthFor;

constexpr std::size_t kStackSize = 4096;  // longest chain walked before the stream counts as looped
// A copy writes up to this many bytes past a string's end (and reads as far past its source):
// the fast path keeps every string it writes kSlack bytes inside the usable output.
constexpr std::size_t kSlack = 16;
// Room made before each code on the slow path: the longest string plus the copy's slack.
constexpr std::size_t kRoom = kStackSize + 64;

// Streaming window: output stays here until handed out; the newest kKeep bytes survive a slide so
// that most table strings can still be copied from output already written.
constexpr std::size_t kWindow = std::size_t{1} << 20;
constexpr std::size_t kKeep = std::size_t{512} << 10;
constexpr unsigned kNoCode = ~0u;  // the fast path ran out of gathered bits before a code

// The code of mask's width at bit position bit of a bit stream that starts at stage, lowest bit
// first; reads the 8 bytes from the one holding bit.
inline unsigned PeekCode(const std::uint8_t* stage, std::size_t bit, unsigned mask) {
  return static_cast<unsigned>(bytes::Unchecked64(stage + (bit >> 3)) >> (bit & 7)) & mask;
}

// Copies n bytes from src to dst in 16-byte steps, writing up to 15 bytes past dst + n and
// reading as far past src + n. Needs src + n <= dst (the source is output written earlier) or a
// source apart from the output; the first step goes through a register, so a source closer than
// 16 bytes is read before it is overwritten.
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

// Lengths that never fit the room left for a string, so that the fast path's one room check also
// sends these codes to the slow path: the clear and end codes (no string), and a string that has
// left the streaming window (flag on its length).
constexpr std::uint32_t kNoString = std::uint32_t{1} << 31;
constexpr std::uint32_t kGone = std::uint32_t{1} << 30;
constexpr std::uint32_t kLengthBits = 0xFFFF;

// The string table, one array per field so that the fast path indexes each by the code itself.
// src/len: a copy of the entry's string (the alphabet for a literal, else output already
// written); prefix: the code whose string this one extends. An entry's last byte is the byte
// after its copy in the output (the next string's first), so the fast path never stores suffix:
// it is filled in from the output when a generation starts walking chains, and for a string
// about to leave the streaming window. The entry after the newest (free_) is preset to the
// special case's string: the previous string plus one byte, which is that string's first byte.
// Entry 4096 is a spare that a full table's presets go to.
struct Table {
  const std::uint8_t* src[kTableSize + 1];
  std::uint32_t len[kTableSize + 1];
  std::uint16_t prefix[kTableSize + 1];
  std::uint8_t suffix[kTableSize + 1];

  void Preset(unsigned e, const std::uint8_t* string, std::size_t length, unsigned code) {
    src[e] = string;
    len[e] = static_cast<std::uint32_t>(length);
    prefix[e] = static_cast<std::uint16_t>(code);
  }
};

// The data bytes of the sub-blocks, gathered a piece at a time into one contiguous run (the
// stage), so that codes are read by unaligned 8-byte loads at any bit position. Refill rules:
// the fast path reads four codes from one load, so only while at least kGroupBits gathered bits
// remain (a load holds at least 57 bits from its bit on, four codes at most 48); below that the
// stage is refilled (its unread bytes moved to its front), and only near the input's end are codes
// read one at a time. The 8 bytes after the gathered ones are kept zero, so a load never reads
// past the stage and the missing bits of a code cut short by the input's end read as 0.
constexpr std::size_t kStage = 8192;
constexpr std::size_t kGroupBits = 4 * kMaxWidth;

// Whole output: the array grows by this much at a time, each piece zeroed just before it is
// written over (while it is still in the cache), within a capacity that is reserved ahead.
constexpr std::size_t kGrowStep = 64 * 1024;

template <bool kStreaming>
class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> packed, const InvalidCodeHook& hook, Sink* sink,
          Tarab* whole)
      : in_(packed.data()),
        in_end_(packed.data() + packed.size()),
        in_begin_(packed.data()),
        hook_(hook),
        sink_(sink),
        whole_(whole) {
    for (unsigned i = 0; i < kClear; ++i) {
      table_.Preset(i, &kAlphabet.bytes[i], 1, 0);
      table_.suffix[i] = static_cast<std::uint8_t>(i);
    }
    for (unsigned i : {kClear, kEnd}) {
      table_.Preset(i, nullptr, kNoString, 0);
      table_.suffix[i] = 0;
    }
    // A first guess of twice the packed size; growth extrapolates from the input used so far.
    const std::size_t guess = packed.size() * 2 + 1024;
    if constexpr (kStreaming) {
      cap_ = std::min(guess, kWindow) + kRoom;
      // Left uninitialised: bytes past the output are copied over by OverCopy, never handed out.
      window_.reset(new std::uint8_t[cap_]);
      buf_ = window_.get();
    } else {
      whole_->reserve(guess + kRoom);
      whole_->resize(std::min(whole_->capacity(), kGrowStep + kRoom));
      buf_ = whole_->data();
      cap_ = whole_->size();
    }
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
    width_ = WidthFor(kFirstFree);
    after_clear_ = true;
    dynamic_ = false;
    fast_ = false;  // the next code takes the slow path, which handles a first code
  }

  // The byte a chain walk stores for entry e, and whether the walk goes on to its prefix: only
  // entries filled in this generation link on; the rest stand for their own byte (a literal) or
  // 0 (the clear and end codes, and entries not filled yet).
  bool Filled(unsigned e) const { return e >= kFirstFree && e < free_; }
  std::uint8_t ChainByte(unsigned e) const {
    if (e < kClear) return static_cast<std::uint8_t>(e);
    return Filled(e) ? table_.suffix[e] : 0;
  }

  // Walks e's chain into stack_ from index i on; the count of bytes stored, or 0 when the chain
  // is longer than the stack (a loop: no chain of a generation is longer than 3840 bytes).
  std::size_t Walk(unsigned e, std::size_t i) {
    for (;;) {
      if (i >= kStackSize) return 0;
      stack_[i++] = ChainByte(e);
      if (!Filled(e)) return i;
      e = table_.prefix[e];
    }
  }

  // Gives every filled entry whose string is still in the output its suffix, the byte after its
  // copy there (entries that left the window got theirs then).
  void FillSuffixes() {
    for (unsigned e = kFirstFree; e < std::min(free_, kTableSize); ++e) {
      if (!(table_.len[e] & kGone)) table_.suffix[e] = table_.src[e][table_.len[e] - 1];
    }
  }

  // Entries 258 to free_ (the preset one included) whose copies lie in the output, to move with
  // it. Before a generation's first code, and in a generation that walks chains, none is live.
  unsigned LiveEnd() const {
    return dynamic_ || after_clear_ ? kFirstFree : std::min(free_ + 1, kTableSize);
  }

  void Rebase(const std::uint8_t* old_buf) {
    for (unsigned e = kFirstFree; e < LiveEnd(); ++e) {
      if (!(table_.len[e] & kGone)) table_.src[e] = buf_ + (table_.src[e] - old_buf);
    }
  }

  // Makes room for one more string at cur_ (kRoom bytes). Whole output: zeroes the next piece of
  // the array, first growing its capacity by the expected output when it is used up. Streaming:
  // grows the window up to its cap, else slides it, dropping output handed out long ago.
  void EnsureRoom() {
    if (cur_ + kRoom <= cap_) return;
    std::size_t want = cur_ + kRoom;
    if (kStreaming || want > whole_->capacity()) {
      const std::size_t used = static_cast<std::size_t>(in_ - in_begin_) + 1;
      const std::size_t total = static_cast<std::size_t>(in_end_ - in_begin_) + 1;
      const double expected = static_cast<double>(cur_) * static_cast<double>(total) /
                              static_cast<double>(used) * 1.125;
      want = std::max(cap_ + cap_ / 2, cur_ + kRoom);
      if (expected < 1e15) want = std::max(want, static_cast<std::size_t>(expected) + kRoom);
    }
    const std::uint8_t* const old_buf = buf_;
    if constexpr (kStreaming) {
      if (want > kWindow + kRoom) {
        if (cur_ > kWindow) {
          Slide();
          return;
        }
        want = kWindow + kRoom;
      }
      std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[want]);
      std::memcpy(grown.get(), buf_, cur_);
      window_ = std::move(grown);
      buf_ = window_.get();
      cap_ = want;
    } else {
      if (want > whole_->capacity()) whole_->reserve(want);
      whole_->resize(std::min(whole_->capacity(), cur_ + kRoom + kGrowStep));
      buf_ = whole_->data();
      cap_ = whole_->size();
    }
    if (buf_ != old_buf) Rebase(old_buf);
  }

  // Keeps the newest kKeep bytes of the window. Everything older has been handed out: flushes
  // lag the output by less than 64 KiB and a string. An entry whose copy goes keeps its suffix
  // for the chain walk that rebuilds it; its prefixes are older and go too.
  void Slide() {
    const std::size_t shift = cur_ - kKeep;
    for (unsigned e = kFirstFree; e < LiveEnd(); ++e) {
      if (table_.len[e] & kGone) continue;
      const std::size_t at = static_cast<std::size_t>(table_.src[e] - buf_);
      if (at < shift) {
        // Filled: the preset entry is never this old.
        table_.suffix[e] = table_.src[e][table_.len[e] - 1];
        table_.len[e] |= kGone;
      } else {
        table_.src[e] -= shift;
      }
    }
    std::memmove(buf_, buf_ + shift, kKeep);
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

  // Counts the entry a code adds, widening codes as the rule says (lzw_codes.h); a full table
  // stays full.
  void AddEntry() {
    free_ = NextFree(free_);
    width_ = WidthFor(free_);
  }

  // After a string of len bytes at out for code: counts the entry being made (its last byte is
  // this string's first, already in the output) and presets the next one.
  void Advance(std::uint8_t* out, std::size_t len, unsigned code) {
    AddEntry();
    if (free_ < kTableSize) table_.Preset(free_, out, len + 1, code);
    old_ = code;
    cur_ += len;
  }

  // The string of a table code (or of the entry being made) on the slow path; its length.
  std::size_t CopyEntry(std::uint8_t* out, unsigned e) {
    const std::size_t len = table_.len[e] & kLengthBits;
    const std::uint8_t* const src = table_.src[e];
    if (kStreaming && (table_.len[e] & kGone)) {
      // Left the window: rebuild it from the chain, last byte first.
      std::uint8_t* p = out + len;
      unsigned c = e;
      while (c >= kFirstFree) {
        *--p = table_.suffix[c];
        c = table_.prefix[c];
      }
      *--p = static_cast<std::uint8_t>(c);
    } else if (e == free_) {
      // The special case: its copy ends where out begins; the last byte is its first.
      OverCopy(out, src, len - 1);
      out[len - 1] = src[0];
    } else {
      OverCopy(out, src, len);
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
      table_.Preset(free_, nullptr, kNoString, old_);
      table_.suffix[free_] = first;
    }
    AddEntry();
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
      table_.Preset(free_, out, 2, code);
      old_ = code;
      cur_ += 1;
      fast_ = code < kClear;
      return Status::kClean;
    }
    // An entry about to take a prefix that is not filled yet makes this generation's strings
    // change as the table fills: decode the rest of it by walking chains.
    if (old_ >= free_ && !dynamic_) {
      FillSuffixes();
      dynamic_ = true;
    }
    if (code > free_) Invalid();
    if (dynamic_) return EmitWalked(code) ? Status::kClean : Status::kOverflow;
    // Above free_ on a sound table: decoded as the special case, from the preset entry.
    Advance(out, CopyEntry(out, std::min(code, free_)), code);
    fast_ = false;  // the next entry's prefix is this unfilled code: the generation turns
    return Status::kClean;
  }

  // Moves the unread bytes of the stage to its front and gathers data bytes after them, up to
  // kStage or the input's end; the 8 bytes after them are zeroed for the code loads. The length
  // bytes are dropped here, so the codes never see the sub-block framing.
  void FillStage() {
    const std::size_t unread_from = bit_ >> 3;
    const std::size_t keep = stage_bytes_ - unread_from;
    std::memmove(stage_, stage_ + unread_from, keep);
    bit_ &= 7;
    stage_bytes_ = keep;
    while (stage_bytes_ < kStage) {
      if (block_left_ == 0) {
        if (in_ == in_end_) break;
        block_left_ = *in_++;
        if (block_left_ == 0) block_left_ = 256;  // the counter is 8 bits wide
      }
      const std::size_t n =
          std::min({block_left_, kStage - stage_bytes_, static_cast<std::size_t>(in_end_ - in_)});
      if (n == 0) break;  // a length byte that is the input's last byte
      std::memcpy(stage_ + stage_bytes_, in_, n);
      in_ += n;
      block_left_ -= n;
      stage_bytes_ += n;
    }
    std::memset(stage_ + stage_bytes_, 0, 8);
  }

  Status DecodeCodes() {
    ResetTable();  // a stream that does not begin with a clear code reads as if it did
    Table& table = table_;
    for (;;) {
      // The fast path on locals: the compiler keeps them in registers although every byte store
      // to the output may alias them. One count, room, bounds both the space for a string (less
      // the slack its copy writes past its end) and, when streaming, the output not yet handed
      // out; a string is written only when its whole length fits it.
      std::uint8_t* out = buf_ + cur_;
      const std::uint8_t* limit = buf_ + cap_ - kSlack;
      if constexpr (kStreaming) {
        const std::uint8_t* const owed_full = buf_ + flushed_ + kChunkSize - 1;
        limit = std::max<const std::uint8_t*>(std::min(limit, owed_full), out);
      }
      std::size_t room = static_cast<std::size_t>(limit - out);
      const std::size_t stage_bits = stage_bytes_ * 8;
      const std::uint8_t* const stage = stage_;
      std::size_t bit = bit_;
      std::uint8_t* const start = out;
      // free and width as free_ and width_; mask + 1 is the next free entry at which codes
      // widen, or (full table) the one reached after every code, which sends its presets to the
      // spare entry.
      unsigned free = free_, width = width_;
      unsigned mask = (1u << width) - 1;
      unsigned code = kNoCode;
      // One code; false when it leaves the fast path (code holds it, bit is past it). bits holds
      // the stream from bit on.
      auto step = [&](std::uint64_t & bits) __attribute__((always_inline)) {
        code = static_cast<unsigned>(bits) & mask;
        bits >>= width;
        bit += width;
        if (code > free) return false;  // damaged: the slow path decides
        const std::uint8_t* const src = table.src[code];
        const std::size_t len = table.len[code];
        // Leaves on no room, and on the lengths that are no string's (clear, end, gone).
        if (len > room) return false;
        if (code != free) {
          OverCopy(out, src, len);
        } else {
          // The special case: the previous string (which ends where out begins) and its first
          // byte.
          OverCopy(out, src, len - 1);
          out[len - 1] = src[0];
        }
        CountEntry(free, width, mask);
        table.Preset(free, out, len + 1, code);
        out += len;
        room -= len;
        return true;
      };
      if (fast_) {
        for (;;) {
          // Four codes from one load (see kGroupBits).
          if (bit + kGroupBits > stage_bits) {
            code = kNoCode;
            break;
          }
          std::uint64_t bits = bytes::Unchecked64(stage + (bit >> 3)) >> (bit & 7);
          if (!step(bits) || !step(bits) || !step(bits) || !step(bits)) break;
        }
      }
      cur_ = static_cast<std::size_t>(out - buf_);
      free_ = free;
      width_ = width;
      if (out != start) old_ = table_.prefix[free];  // the preset entry's prefix is the last code
      bit_ = bit;
      if (code == kNoCode) {
        if (bit_ + kGroupBits > stage_bits) {
          FillStage();
          if (fast_ && bit_ + kGroupBits <= stage_bytes_ * 8) continue;
          if (bit_ + width_ > stage_bytes_ * 8) {
            // The input ends inside this code. Its missing bits read as 0 (the stage is zeroed
            // past its end): if that makes the end code, the stream ends as on a whole one; any
            // other short code is dropped.
            const unsigned short_code = PeekCode(stage_, bit_, (1u << width_) - 1);
            return short_code == kEnd ? Status::kClean : Status::kTruncated;
          }
        }
        code = PeekCode(stage_, bit_, (1u << width_) - 1);
        bit_ += width_;
      }

      // The slow path, one code on the members; output owed to the sink goes out first.
      if constexpr (kStreaming) {
        if (cur_ - flushed_ >= kChunkSize && !Flush(kChunkSize)) return Status::kAborted;
      }
      if (code == kEnd) return Status::kClean;
      EnsureRoom();
      if (fast_ && code <= free_ && code != kClear) {
        std::uint8_t* at = buf_ + cur_;
        Advance(at, CopyEntry(at, code), code);
      } else {
        const Status s = SlowCode(code);
        if (s != Status::kClean) return s;
      }
    }
  }

  // Input: the sub-block bytes from in_ on are not gathered yet; block_left_ data bytes of the
  // current sub-block remain. The stage holds stage_bytes_ gathered bytes, read up to bit bit_.
  const std::uint8_t* in_;
  const std::uint8_t* in_end_;
  std::size_t block_left_ = 0;
  std::uint8_t stage_[kStage + 8];
  std::size_t stage_bytes_ = 0;
  std::size_t bit_ = 0;
  const std::uint8_t* in_begin_;

  // Table. free_ is the next entry to fill (kFirstFree to kTableSize) and width_ the width of the
  // next code, always WidthFor(free_). While fast_, every code up to free_ but the clear and end
  // codes takes the fast path.
  Table table_;
  unsigned free_ = kFirstFree;
  unsigned width_ = WidthFor(kFirstFree);
  unsigned old_ = 0;
  bool fast_ = false;
  bool after_clear_ = true;
  bool dynamic_ = false;
  bool bad_first_code_ = false;
  std::uint8_t stack_[kStackSize];

  // Output: buf_[0, cur_) written, buf_[0, flushed_) handed out, buf_[0, cap_) usable (whole
  // output: the array's size, zeroed).
  std::uint8_t* buf_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t cur_ = 0;
  std::size_t flushed_ = 0;
  std::unique_ptr<std::uint8_t[]> window_;

  const InvalidCodeHook& hook_;
  Sink* sink_;
  Tarab* whole_;
  Result result_;
};

}  // namespace formats::lzw::detail
