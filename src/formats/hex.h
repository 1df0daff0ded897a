// Numbers as hexadecimal text for the formats' messages ("0x10B", "\u0416"). Written out by hand:
// the Windows stub carries this code, and a printf would bring the C library's whole formatter.
// Internal to formats/.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

// Appends v's upper-case hexadecimal digits, at least min_digits of them (zeros in front).
inline void AppendHexDigits(std::string& text, std::uint64_t v, unsigned min_digits = 1) {
  char digits[16];
  unsigned n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v != 0);
  for (; n < min_digits; --min_digits) text += '0';
  while (n > 0) text += digits[--n];
}

// "0x" and v's digits, at least min_digits of them.
inline std::string Hex(std::uint64_t v, unsigned min_digits = 1) {
  std::string text = "0x";
  AppendHexDigits(text, v, min_digits);
  return text;
}

}  // namespace formats
