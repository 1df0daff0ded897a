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

TEST(Encoding, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(FromUtf8(ToUtf8(all)), all);
  EXPECT_EQ(FromUtf16(ToUtf16(all)), all);
  EXPECT_EQ(ToUtf8("\xC0\xFF\xA8\xB9"), "\xD0\x90\xD1\x8F\xD0\x81\xE2\x84\x96");  // А я Ё №
  EXPECT_EQ(FromUtf8("\xE4\xB8\xAD\xFF"), "??");  // a Chinese character and a stray byte
}

}  // namespace
}  // namespace core
