// Case and encoding tables of code page 1251.
#include "core/cp1251.h"

#include <array>
#include <cstdint>

namespace core {
namespace {

// Unicode of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Capital/small pairs outside the two contiguous alphabets.
constexpr std::array<std::array<std::uint8_t, 2>, 15> kPairs = {{
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
    {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
    {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
}};

struct CaseTables {
  std::array<char, 256> upper{};
  std::array<char, 256> lower{};
  CaseTables() {
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<char>(i);
    auto pair = [this](int cap, int small) {
      upper[small] = static_cast<char>(cap);
      lower[cap] = static_cast<char>(small);
    };
    for (int i = 0; i < 26; ++i) pair('A' + i, 'a' + i);
    for (int i = 0; i < 32; ++i) pair(0xC0 + i, 0xE0 + i);
    for (auto [cap, small] : kPairs) pair(cap, small);
  }
};

const CaseTables& Tables() {
  static const CaseTables tables;
  return tables;
}

char16_t ToUnicode(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return static_cast<char16_t>(0x0410 + (b - 0xC0));
  return kHigh[b - 0x80];
}

constexpr unsigned char kEscape = 0x98;

// The byte of a character in the code page; -1 when it has none. U+0098 has none: the byte 0x98
// introduces escapes, so the character is escaped like any other the code page lacks.
int FromUnicode(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  if (u >= 0x0410 && u <= 0x044F) return static_cast<int>(0xC0 + (u - 0x0410));
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == u && i + 0x80 != kEscape) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// UTF-8 bytes of a code point, surrogates too (in the 3-byte form).
void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// One character of host text into the core's text.
void AppendHostChar(std::string& out, char32_t u) {
  const int b = FromUnicode(u);
  if (b >= 0) {
    out += static_cast<char>(b);
    return;
  }
  out += static_cast<char>(kEscape);
  AppendUtf8(out, u);
}

// A UTF-8 sequence at s[at]: its code point and length, or length 0 when none starts there.
// Shortest forms only and at most U+10FFFF; surrogates only when allow_surrogates.
struct Decoded {
  char32_t u = 0;
  std::size_t length = 0;
};
Decoded DecodeUtf8(std::string_view s, std::size_t at, bool allow_surrogates) {
  const auto lead = static_cast<unsigned char>(s[at]);
  std::size_t n = 0;
  char32_t u = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, u = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, u = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, u = lead & 0x07;
  } else {
    return {};
  }
  if (s.size() - at < n) return {};
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[at + k]);
    if ((c & 0xC0) != 0x80) return {};
    u = (u << 6) | (c & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (u < least[n] || u > 0x10FFFF) return {};
  if (!allow_surrogates && u >= 0xD800 && u <= 0xDFFF) return {};
  return {u, n};
}

// The character at cp1251[at]: an escape's character, or the byte's own.
Decoded CoreChar(std::string_view cp1251, std::size_t at) {
  const auto b = static_cast<unsigned char>(cp1251[at]);
  if (b == kEscape && at + 1 < cp1251.size()) {
    const Decoded d = DecodeUtf8(cp1251, at + 1, true);
    // Only what the escape would be made for: anything else is no escape.
    if (d.length > 0 && FromUnicode(d.u) < 0) return {d.u, d.length + 1};
  }
  return {ToUnicode(b), 1};
}

constexpr char32_t kStrayByteBase = 0xDC00;  // U+DC80..U+DCFF: bytes 0x80..0xFF of no character

}  // namespace

char UpperChar(char c) { return Tables().upper[static_cast<unsigned char>(c)]; }
char LowerChar(char c) { return Tables().lower[static_cast<unsigned char>(c)]; }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerChar(c);
  return out;
}

std::string ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (std::size_t i = 0; i < cp1251.size();) {
    const Decoded c = CoreChar(cp1251, i);
    if (c.u >= kStrayByteBase + 0x80 && c.u <= kStrayByteBase + 0xFF) {
      out += static_cast<char>(c.u - kStrayByteBase);
    } else {
      AppendUtf8(out, c.u);
    }
    i += c.length;
  }
  return out;
}

std::u16string ToUtf16(std::string_view cp1251) {
  std::u16string out;
  out.reserve(cp1251.size());
  for (std::size_t i = 0; i < cp1251.size();) {
    const Decoded c = CoreChar(cp1251, i);
    if (c.u >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c.u - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c.u - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c.u);
    }
    i += c.length;
  }
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const Decoded d = DecodeUtf8(utf8, i, false);
    if (d.length == 0) {
      AppendHostChar(out, kStrayByteBase + b);
      ++i;
    } else {
      AppendHostChar(out, d.u);
      i += d.length;
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendHostChar(out, u);
  }
  return out;
}

std::string WithoutEscapes(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size());
  for (std::size_t i = 0; i < cp1251.size();) {
    const Decoded c = CoreChar(cp1251, i);
    out += c.length > 1 ? '?' : cp1251[i];
    i += c.length;
  }
  return out;
}

}  // namespace core
