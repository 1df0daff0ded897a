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

// Text at the host's edge. Script and interface text is CP1251, byte for byte; text that comes
// from the host (a typed or given folder, HOME, the desktop folder, the program's own path) may
// hold characters CP1251 lacks, and must reach the host again unchanged. The core keeps both as
// CP1251 byte strings, host characters outside the code page carried by an escape:
//
//   0x98 (the one byte CP1251 leaves unassigned), then the character's UTF-8 bytes (shortest
//   form, 2 to 4 bytes; a lone UTF-16 surrogate, which Windows names may hold, in the 3-byte form
//   UTF-8 would give it). Only characters CP1251 lacks are escaped, and U+0098 itself, so each
//   text has one spelling. A byte of a host's UTF-8 that is no part of a valid character (a name
//   in another encoding) is escaped as the lone surrogate U+DC00 + byte (as Python's
//   "surrogateescape" does) and becomes that byte again on the way out.
//
// The escape's bytes are all 0x80 or above, so separators, colons, dots, blanks and the zero byte
// keep their meaning in escaped text, and paths can be split and joined as they are.
// A 0x98 that no valid escape follows (a script's own, say) is the character U+0098, as the
// system's table has it: it never fails and never swallows the bytes after it. Case mapping is
// byte-wise and knows nothing of escapes; host text is never case-mapped.
//
// CP1251 (escapes decoded) -> UTF-8; escaped stray bytes come out as those bytes again.
std::string ToUtf8(std::string_view cp1251);
// CP1251 (escapes decoded) -> UTF-16 code units, for the Windows wide calls.
std::u16string ToUtf16(std::string_view cp1251);
// UTF-8 -> CP1251; characters CP1251 lacks, and bytes of no valid character, escaped. Lossless:
// ToUtf8(FromUtf8(x)) == x for any bytes x.
std::string FromUtf8(std::string_view utf8);
// UTF-16 -> CP1251; characters CP1251 lacks, lone surrogates included, escaped. Lossless:
// ToUtf16(FromUtf16(x)) == x for any code units x.
std::string FromUtf16(std::u16string_view utf16);
// The text with each escape replaced by '?': for formats that hold plain CP1251 only.
std::string WithoutEscapes(std::string_view cp1251);

}  // namespace core
