// A slow, literal LZW decoder for tests: InitTable, GetByte, GetCode and NextChar step by step,
// with a 24-bit bit buffer in three bytes and one output byte per call, to check the fast one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace formats::lzw::testing {

struct ReferenceResult {
  std::vector<std::uint8_t> bytes;
  bool ended_by_end_code = false;  // the end code was read (its missing bits, if the input ran
                                   // out inside it, read as 0)
  bool truncated = false;          // a code ran past the input
  bool overflow = false;           // a chain longer than the stack (a loop)
  std::uint32_t tones = 0;         // codes above FreeCode
  bool bad_first_code = false;     // a code after a clear code that is a table code
};

class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(std::span<const std::uint8_t> in)
      : in_(in), in_len_(static_cast<std::uint32_t>(in.size())), table_(4112) {}

  ReferenceResult Run() {
    InitTable();
    for (;;) {
      const int b = NextChar();
      if (end_flag_) break;
      result_.bytes.push_back(static_cast<std::uint8_t>(b));
    }
    return result_;
  }

 private:
  struct TLzwEntry {
    std::uint32_t Code = 0, Prefix = 0;
    std::uint8_t Suffix = 0;
  };

  void InitTable() {
    code_size_ = 9;
    free_code_ = 258;
    max_code_ = 512;
    for (auto& e : table_) e = TLzwEntry{};
    for (std::uint32_t i = 0; i < 256; ++i) table_[i] = {i, 0, static_cast<std::uint8_t>(i)};
    table_[256].Code = 256;
    table_[257].Code = 257;
  }

  std::uint8_t GetByte() {
    if (in_pos_ >= in_len_) {
      input_empty_ = true;
      return 0;
    }
    input_empty_ = false;
    if (block_left_ == 0) {
      block_left_ = in_[in_pos_++];
      if (in_pos_ >= in_len_) {
        input_empty_ = true;
        return 0;
      }
    }
    const std::uint8_t b = in_[in_pos_++];
    block_left_ = static_cast<std::uint8_t>(block_left_ - 1);
    return b;
  }

  std::uint16_t GetCode() {
    std::uint32_t acc = bit_buf_[2] * 65536u + bit_buf_[1] * 256u + bit_buf_[0];
    while (bit_count_ < code_size_) {
      acc |= std::uint32_t{GetByte()} << bit_count_;
      bit_count_ += 8;
    }
    const std::uint16_t code = static_cast<std::uint16_t>(acc & ((1u << code_size_) - 1));
    acc >>= code_size_;
    bit_buf_[0] = static_cast<std::uint8_t>(acc);
    bit_buf_[1] = static_cast<std::uint8_t>(acc >> 8);
    bit_buf_[2] = static_cast<std::uint8_t>(acc >> 16);
    bit_count_ = static_cast<std::uint16_t>(bit_count_ - code_size_);
    return code;
  }

  // Stores the chain of e from index i on; false when the stack would overflow.
  bool WalkChain(std::uint32_t e, int& i) {
    for (;;) {
      if (i >= 4096) return false;
      const TLzwEntry& entry = table_[e & 0xFFFF];
      stack_[i++] = entry.Suffix;
      if ((entry.Code & 0xFFFF) > 257) {
        e = entry.Prefix & 0xFFFF;
      } else {
        return true;
      }
    }
  }

  // The first code of a stream, or the first that is not a clear code after one.
  int FirstCode(std::uint16_t code) {
    if (code == 257 || input_empty_) return Stop(code);
    if (code >= 258) result_.bad_first_code = true;
    old_code_ = code;
    end_flag_ = false;
    return table_[code].Suffix;
  }

  // Ends decoding on the end code or on a code short of bits. The end code is tested first: a
  // fetch past the input gives 0, so an end code whose missing top bits are 0 ends like a whole
  // one.
  int Stop(std::uint16_t code) {
    if (code == 257) {
      result_.ended_by_end_code = true;
    } else {
      result_.truncated = true;
    }
    end_flag_ = true;
    return 0;
  }

  int NextChar() {
    if (stack_top_ == 0xFFFF) {
      std::uint16_t code = GetCode();
      if (code == 257 || input_empty_) return Stop(code);
      if (code == 256 || first_code_) {
        first_code_ = false;
        if (code == 256) {
          InitTable();
          do code = GetCode();
          while (code == 256);
        }
        return FirstCode(code);
      }
      in_code_ = code;
      if (code > free_code_) ++result_.tones;
      int i = 0;
      std::uint8_t first = 0;
      if (code < free_code_) {
        if (!WalkChain(code, i)) return Overflow();
        first = stack_[i - 1];
        stack_top_ = static_cast<std::uint16_t>(i - 1);
        Fill(free_code_, first);
      } else {
        i = 1;
        if (!WalkChain(old_code_, i)) return Overflow();
        first = stack_[i - 1];
        stack_[0] = first;
        stack_top_ = static_cast<std::uint16_t>(i - 1);
        Fill(in_code_, first);
      }
      old_code_ = in_code_;
      if (free_code_ < 4112) ++free_code_;  // past entry 4111 the table takes no more
      if (free_code_ >= max_code_ && free_code_ < 4096) {
        ++code_size_;
        max_code_ = static_cast<std::uint16_t>(max_code_ * 2);
      }
    }
    const std::uint8_t b = stack_[stack_top_];
    stack_top_ = static_cast<std::uint16_t>(stack_top_ - 1);
    end_flag_ = false;
    return b;
  }

  void Fill(std::uint32_t code_value, std::uint8_t suffix) {
    if (free_code_ >= 4112) return;
    table_[free_code_] = {code_value, old_code_, suffix};
  }

  int Overflow() {
    result_.overflow = true;
    end_flag_ = true;
    return 0;
  }

  std::span<const std::uint8_t> in_;
  std::uint32_t in_pos_ = 0;
  std::uint32_t in_len_;
  std::uint8_t block_left_ = 0;
  std::uint8_t bit_buf_[3] = {0, 0, 0};
  std::uint16_t bit_count_ = 0;
  bool input_empty_ = false;

  std::uint16_t code_size_ = 9, free_code_ = 258, max_code_ = 512;
  std::vector<TLzwEntry> table_;
  std::uint8_t stack_[4096] = {};
  std::uint16_t stack_top_ = 0xFFFF;
  std::uint16_t old_code_ = 0, in_code_ = 0;
  bool end_flag_ = false;
  bool first_code_ = true;  // a stream need not begin with a clear code
  ReferenceResult result_;
};

inline ReferenceResult ReferenceDecode(std::span<const std::uint8_t> in) {
  return ReferenceDecoder(in).Run();
}

}  // namespace formats::lzw::testing
