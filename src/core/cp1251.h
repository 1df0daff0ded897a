// Code page 1251: the single-byte text of scripts and the user interface. Case mapping as the
// system's ANSI mapping does it, and conversion to the host's encodings at the edges.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Upper-/lower-cases one byte: Latin A-Z, the Russian alphabet with Ё/ё, and the other Cyrillic
// letters of the code page (Ђ, Ѓ, Љ, Њ, Ќ, Ћ, Џ, Ў, Ј, Ґ, Є, Ї, І, Ѕ). Every other byte is kept.
char UpperChar(char c);
char LowerChar(char c);

// Whole-string mapping, byte for byte; the length never changes.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// CP1251 -> UTF-8. Every byte maps (0x98, undefined in the code page, becomes U+0098).
std::string ToUtf8(std::string_view cp1251);
// CP1251 -> UTF-16 code units, for the Windows wide calls.
std::u16string ToUtf16(std::string_view cp1251);
// UTF-8 -> CP1251. Characters the code page lacks, and malformed sequences, become '?'.
std::string FromUtf8(std::string_view utf8);
// UTF-16 -> CP1251, likewise.
std::string FromUtf16(std::u16string_view utf16);

}  // namespace core
