// The text primitives: lines, fields, file names, trimming, case mapping.
#include "core/text.h"

#include <gtest/gtest.h>

#include <random>

#include "core/cp1251.h"

namespace core {
namespace {

struct LineCase {
  const char* what;
  std::string text;
  std::int32_t n;
  std::string line;
};

TEST(GetLine, KnownAnswers) {
  const LineCase cases[] = {
      {"line 1", "ab\r\ncd\r\n", 1, "ab"},
      {"line 0 is line 1", "ab\r\ncd\r\n", 0, "ab"},
      {"negative is line 1", "ab\r\ncd\r\n", -5, "ab"},
      {"line 2", "ab\r\ncd\r\n", 2, "cd"},
      {"no empty line after a final CR LF", "ab\r\ncd\r\n", 3, "eof"},
      {"last line without CR LF", "ab\r\ncd", 2, "cd"},
      {"past a last line without CR LF", "ab\r\ncd", 3, "eof"},
      {"empty line", "ab\r\n\r\ncd", 2, ""},
      {"after an empty line", "ab\r\n\r\ncd", 3, "cd"},
      {"LF-only text is one line", "ab\ncd\n", 1, "ab\ncd\n"},
      {"LF-only text has no line 2", "ab\ncd\n", 2, "eof"},
      {"empty text", "", 1, "eof"},
      {"the byte after CR is skipped unseen", "ab\rXcd", 2, "cd"},
      {"a final lone CR", "ab\r", 2, "eof"},
      {"far past the end", "ab\r\n", 1000000, "eof"},
      {"zero bytes are characters", std::string("a\0b\r\nc", 6), 1, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetLine(c.text, c.n), c.line) << c.what;
    EXPECT_EQ(LineIndex(c.text).Line(c.n), c.line) << c.what << " (index)";
  }
}

// The index must give exactly what the scan gives, for every line of arbitrary texts.
TEST(GetLine, IndexAgreesWithScanOnRandomTexts) {
  std::mt19937 rng(7);
  const char alphabet[] = {'a', '\r', '\n', ' ', '#', '\0'};
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 40, 'a');
    for (char& c : text) c = alphabet[rng() % sizeof alphabet];
    const LineIndex index(text);
    for (std::int32_t n = -1; n < 45; ++n) ASSERT_EQ(index.Line(n), GetLine(text, n)) << n;
  }
}

TEST(CutField, SuccessiveFields) {
  std::string line = "admin.exe | R:ADM | LZW";
  EXPECT_EQ(CutField(line, "|"), "admin.exe ");
  EXPECT_EQ(line, " R:ADM | LZW");
  EXPECT_EQ(CutField(line, "|"), " R:ADM ");
  EXPECT_EQ(line, " LZW");
  EXPECT_EQ(CutField(line, "|"), " LZW");
  EXPECT_EQ(line, "");
  EXPECT_EQ(CutField(line, "|"), "");
  EXPECT_EQ(line, "");
}

TEST(CutField, DelimiterAtEitherEnd) {
  std::string lead = "|x";
  EXPECT_EQ(CutField(lead, "|"), "");
  EXPECT_EQ(lead, "x");
  std::string trail = "x|";
  EXPECT_EQ(CutField(trail, "|"), "x");
  EXPECT_EQ(trail, "");
}

TEST(IsDelim, SetMembership) {
  EXPECT_TRUE(IsDelim('|', "|"));
  EXPECT_TRUE(IsDelim(',', ";,"));
  EXPECT_FALSE(IsDelim('|', ""));
  EXPECT_FALSE(IsDelim('a', "|"));
}

TEST(GetFiName, KnownAnswers) {
  EXPECT_EQ(GetFiName("\\dat\\filename.ext"), "filename.ext");
  EXPECT_EQ(GetFiName("quorvane.exe"), "quorvane.exe");
  EXPECT_EQ(GetFiName("\\intl\\"), "");
  EXPECT_EQ(GetFiName(""), "");
  EXPECT_EQ(GetFiName("a/b.txt"), "a/b.txt");  // the forward slash is no separator
}

TEST(Trim, ControlCharactersAndBlanks) {
  EXPECT_EQ(Trim("  "), "");
  EXPECT_EQ(Trim("\tabc"), "abc");
  EXPECT_EQ(Trim(std::string("\0\x1F x \r\n", 7)), "x");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // the no-break space stays
}

TEST(FolderPart, UpToLastBackslashOrColon) {
  EXPECT_EQ(FolderPart("c:\\program files\\quorvane\\quorvane.exe"), "c:\\program files\\quorvane\\");
  EXPECT_EQ(FolderPart("c:tool.exe"), "c:");
  EXPECT_EQ(FolderPart("tool.exe"), "");
  // A colon inside a name: the end of the folder part on Windows only.
#if defined(_WIN32)
  EXPECT_EQ(FolderPart("d\\notes 10:30.txt"), "d\\notes 10:");
  EXPECT_EQ(FolderPart("notes 10:30.txt"), "notes 10:");
#else
  EXPECT_EQ(FolderPart("d\\notes 10:30.txt"), "d\\");
  EXPECT_EQ(FolderPart("notes 10:30.txt"), "");
  EXPECT_EQ(FolderPart("c:\\d\\a:b"), "c:\\d\\");
#endif
}

TEST(CaseMapping, LatinCyrillicAndOthers) {
  // ABCxyz, АБВЯ/абвя, Ё/ё, Ђ/ђ, Ѓ/ѓ, Ў/ў, Ј/ј, Ґ/ґ, Є/є, Ї/ї, І/і, Ѕ/ѕ, Љ/љ, Њ/њ, Ќ/ќ, Ћ/ћ, Џ/џ
  const std::string upper = "ABCXYZ\xC0\xC1\xC2\xDF\xA8\x80\x81\xA1\xA3\xA5\xAA\xAF\xB2\xBD\x8A\x8C\x8D\x8E\x8F";
  const std::string lower = "abcxyz\xE0\xE1\xE2\xFF\xB8\x90\x83\xA2\xBC\xB4\xBA\xBF\xB3\xBE\x9A\x9C\x9D\x9E\x9F";
  EXPECT_EQ(LowerCase(upper), lower);
  EXPECT_EQ(UpperCase(lower), upper);
  // Digits, punctuation, the no-break space, µ and № have no case.
  const std::string caseless = "09|:\\ \xA0\xB5\xB9";
  EXPECT_EQ(LowerCase(caseless), caseless);
  EXPECT_EQ(UpperCase(caseless), caseless);
}

// Script bytes map through the code page's table both ways; 0x98, which the code page leaves
// unassigned, is U+0098 there (a lone one: see the escape below).
TEST(Encoding, ScriptBytesMapThroughTheTable) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x98) all += static_cast<char>(b);
  }
  EXPECT_EQ(FromUtf8(ToUtf8(all)), all);
  EXPECT_EQ(FromUtf16(ToUtf16(all)), all);
  EXPECT_EQ(ToUtf8("\xC0\xFF\xA8\xB9"), "\xD0\x90\xD1\x8F\xD0\x81\xE2\x84\x96");  // А я Ё №
  EXPECT_EQ(ToUtf16("\xC0\x88\xB9"), u"\u0410\u20AC\u2116");                       // А € №
}

// Host text in UTF-8 reaches the core as CP1251 with escapes for what the code page lacks, and
// goes back to the host unchanged: every class of character, and bytes of no character.
TEST(Encoding, HostUtf8RoundTripsThroughTheEscape) {
  struct Case {
    const char* what;
    std::string host;  // UTF-8 or any bytes
    std::string core;  // "" when only the round trip is checked
  };
  const Case cases[] = {
      {"ASCII and controls", std::string("a\x01\x1F\x7F/\\:.", 8), std::string("a\x01\x1F\x7F/\\:.", 8)},
      {"Cyrillic of the code page", "Ёжик", "\xA8\xE6\xE8\xEA"},
      {"Latin outside it", "/home/josé", "/home/jos\x98\xC3\xA9"},
      {"CJK", "日本", "\x98\xE6\x97\xA5\x98\xE6\x9C\xAC"},
      {"astral", "\xF0\x9F\x98\x80", "\x98\xF0\x9F\x98\x80"},
      {"U+0098 itself", "a\xC2\x98" "b", "a\x98\xC2\x98" "b"},
      {"C1 control", "\xC2\x80", "\x98\xC2\x80"},
      {"no-break space and euro, in the code page", "\xC2\xA0\xE2\x82\xAC", "\xA0\x88"},
      {"Cyrillic outside the code page", "\xD0\x80\xD1\x90", ""},
      {"private use, U+FFFD, U+FFFF, U+10FFFF",
       "\xEE\x80\x80\xEF\xBF\xBD\xEF\xBF\xBF\xF4\x8F\xBF\xBF", ""},
      {"a Latin-1 name (a stray byte)", "jos\xE9", "jos\x98\xED\xB3\xA9"},
      {"a Latin-1 name ending in \xFF (the last stray byte)", "y\xFF", "y\x98\xED\xB3\xBF"},
      {"the longest 2-byte and the shortest 3-byte character", "\xDF\xBF\xE0\xA0\x80",
       "\x98\xDF\xBF\x98\xE0\xA0\x80"},
      {"the first astral character", "\xF0\x90\x80\x80", "\x98\xF0\x90\x80\x80"},
      {"leads of no character (0xC1, 0xF5, 0xF8, 0xFE)", "\xC1\xBF\xF5\x80\xF8\xFE", ""},
      {"an overlong form", "\xC0\xAF", ""},
      {"a surrogate in UTF-8", "\xED\xA0\x80", ""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", ""},
      {"a character cut short at the end", "ab\xE6\x97", ""},
      {"a character cut short by another", "\xE6\x97" "a", ""},
      {"a lone continuation byte", "\x80", "\x98\xED\xB2\x80"},
      {"bytes that spell an escape", "\xC2\x98\xE6\x97\xA5", ""},
      {"bytes that spell a stray byte's escape", "\xED\xB2\x80", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string core = FromUtf8(c.host);
    if (!c.core.empty()) {
      EXPECT_EQ(core, c.core);
    }
    EXPECT_EQ(ToUtf8(core), c.host);
  }
}

// Every byte that starts no UTF-8 character, 0x80 to 0xFF, alone or between ASCII: escaped as
// U+DC00 + byte, and that byte again on the way out. The 3-byte forms just outside that range
// (U+DC7F, U+DD00, lone surrogates a Windows name may hold) stay characters of their own.
TEST(Encoding, EveryStrayByteRoundTrips) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
    const std::string host(1, static_cast<char>(b));
    const std::string escape = {'\x98', '\xED', static_cast<char>(0xB0 | (b >> 6)),
                                static_cast<char>(0x80 | (b & 0x3F))};
    EXPECT_EQ(FromUtf8(host), escape);
    EXPECT_EQ(ToUtf8(escape), host);
    EXPECT_EQ(ToUtf8(FromUtf8("a" + host + "b")), "a" + host + "b");
    EXPECT_EQ(ToUtf16(escape), std::u16string(1, static_cast<char16_t>(0xDC00 + b)));
  }
  for (const char16_t u : {u'\xDC7F', u'\xDD00', u'\xDFFF'}) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(u));
    const std::string core = FromUtf16(std::u16string(1, u));
    EXPECT_EQ(ToUtf16(core), std::u16string(1, u));
    EXPECT_EQ(ToUtf8(core).size(), 3u) << "a surrogate's 3-byte form, not a byte";
  }
}

// Host text in UTF-16 likewise, lone surrogates (which Windows names may hold) included.
TEST(Encoding, HostUtf16RoundTripsThroughTheEscape) {
  struct Case {
    const char* what;
    std::u16string host;
    std::string core;  // "" when only the round trip is checked
  };
  const Case cases[] = {
      {"Cyrillic of the code page", u"\u0401\u0436", "\xA8\xE6"},
      {"Latin outside it", u"C:\\Users\\Jos\u00E9", "C:\\Users\\Jos\x98\xC3\xA9"},
      {"CJK", u"\u65E5\u672C", "\x98\xE6\x97\xA5\x98\xE6\x9C\xAC"},
      {"astral, as a pair", u"\U0001F600", "\x98\xF0\x9F\x98\x80"},
      {"a lone high surrogate", u"a\xD800" u"b", "a\x98\xED\xA0\x80" "b"},
      {"a lone low surrogate", u"\xDC00", "\x98\xED\xB0\x80"},
      {"the last lone low surrogate", u"\xDFFF", "\x98\xED\xBF\xBF"},
      {"U+00FF, ÿ, outside the code page", u"y\u00FF", "y\x98\xC3\xBF"},
      {"U+FFFF", u"\xFFFF", "\x98\xEF\xBF\xBF"},
      {"the last astral character, as a pair", u"\U0010FFFF", "\x98\xF4\x8F\xBF\xBF"},
      {"a pair the wrong way round", u"\xDC00\xD800", ""},
      {"a high surrogate at the end", u"x\xDBFF", ""},
      {"U+0098 itself", u"\u0098", "\x98\xC2\x98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string core = FromUtf16(c.host);
    if (!c.core.empty()) {
      EXPECT_EQ(core, c.core);
    }
    EXPECT_EQ(ToUtf16(core), c.host);
  }
}

// A 0x98 that no valid escape follows, as a script may hold: the character U+0098, and the bytes
// after it keep their own meaning. Nothing fails, nothing is swallowed.
TEST(Encoding, A0x98WithoutAnEscapeIsU0098) {
  struct Case {
    const char* what;
    std::string core;
    std::u16string host;
  };
  const Case cases[] = {
      {"alone", "\x98", u"\u0098"},
      {"at the end", "a\x98", u"a\u0098"},
      {"before ASCII", "\x98" "A", u"\u0098A"},
      {"an escape cut short", "\x98\xE6\x97", u"\u0098\u0436\u2014"},
      {"an escape cut short by ASCII", "\x98\xE6\x97" "a", u"\u0098\u0436\u2014a"},
      {"a character the code page has (Ё)", "\x98\xD0\x81", u"\u0098\u0420\u0403"},
      {"an overlong form", "\x98\xC0\x80", u"\u0098\u0410\u0402"},
      {"twice, then an escape", "\x98\x98\xE6\x97\xA5", u"\u0098\u65E5"},
      {"beyond U+10FFFF", "\x98\xF4\x90\x80\x80", u"\u0098\u0444\u0452\u0402\u0402"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ToUtf16(c.core), c.host);
  }
  EXPECT_EQ(ToUtf8("\x98"), "\xC2\x98");
  // A lone surrogate's escape goes to UTF-8 in the 3-byte form; a stray byte's, as the byte.
  EXPECT_EQ(ToUtf8("\x98\xED\xA0\x80"), "\xED\xA0\x80");
  EXPECT_EQ(ToUtf8("\x98\xED\xB3\xA9"), "\xE9");
}

// Formats that hold plain CP1251 get "?" for each escaped character; a lone 0x98 stays.
TEST(Encoding, WithoutEscapesShowsEachEscapedCharacterAsAQuestionMark) {
  EXPECT_EQ(WithoutEscapes("jos\x98\xC3\xA9 \x98\xF0\x9F\x98\x80 \x98" "a"), "jos? ? \x98" "a");
  EXPECT_EQ(WithoutEscapes("\xC0\xFF"), "\xC0\xFF");
}

}  // namespace
}  // namespace core
