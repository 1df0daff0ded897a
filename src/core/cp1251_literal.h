// Readable Russian text in the source, turned into CP1251 bytes by the compiler: a UTF-8 literal
// of ASCII and the Russian alphabet (with Ё and ё) becomes the code page's bytes; any other
// character stops the build, so a message or caption can never carry a byte the window cannot
// show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// A CP1251 text made at compile time; bytes holds size characters and a zero after them.
template <std::size_t N>
struct Cp1251Text {
  char bytes[N] = {};
  std::size_t size = 0;

  constexpr std::string_view view() const { return {bytes, size}; }
  std::string str() const { return std::string(bytes, size); }
  constexpr const char* c_str() const { return bytes; }
  // So that a message goes wherever a CP1251 std::string is taken, and compares with one.
  operator std::string() const { return str(); }
  friend bool operator==(const std::string& text, const Cp1251Text& fixed) {
    return std::string_view(text) == fixed.view();
  }
};

// utf8: a u8"" literal (N counts its terminating zero). Fails to compile for characters outside
// ASCII and А-я, Ё, ё, and for malformed UTF-8.
template <std::size_t N>
consteval Cp1251Text<N> Cp1251(const char8_t (&utf8)[N]) {
  Cp1251Text<N> out;
  for (std::size_t i = 0; i + 1 < N;) {
    const unsigned lead = utf8[i];
    if (lead < 0x80) {
      out.bytes[out.size++] = static_cast<char>(lead);
      ++i;
      continue;
    }
    if ((lead & 0xE0) != 0xC0 || i + 2 >= N || (utf8[i + 1] & 0xC0) != 0x80)
      throw "only ASCII and the Russian alphabet";
    const unsigned code = ((lead & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
    i += 2;
    if (code >= 0x410 && code <= 0x44F)
      out.bytes[out.size++] = static_cast<char>(0xC0 + (code - 0x410));
    else if (code == 0x401)
      out.bytes[out.size++] = static_cast<char>(0xA8);
    else if (code == 0x451)
      out.bytes[out.size++] = static_cast<char>(0xB8);
    else
      throw "only ASCII and the Russian alphabet";
  }
  return out;
}

}  // namespace core
