// Script paths onto Windows' wide long-form paths, and the system's error texts.
#include "platform/win32/paths.h"

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace platform::win32 {

using host::win32::Cp1251FromWide;
using host::win32::TrimFolderNames;
using host::win32::ErrorText;
using host::win32::ScopedLocal;
using host::win32::Utf8FromWide;
using host::win32::WideFromCp1251;
using host::win32::WideFromUtf8;
using host::win32::WideFromWtf8;
using host::win32::Wtf8FromWide;
namespace {

using win32_test::Cp1251;
using win32_test::ScopedCwd;
using win32_test::TempDir;
using win32_test::Utf8;

// "Рабочий стол" and "файл" in CP1251 and in UTF-16.
const char kDesk1251[] = "\xD0\xE0\xE1\xEE\xF7\xE8\xE9 \xF1\xF2\xEE\xEB";
const wchar_t kDeskWide[] = L"\u0420\u0430\u0431\u043E\u0447\u0438\u0439 \u0441\u0442\u043E\u043B";
const char kFile1251[] = "\xF4\xE0\xE9\xEB";
const wchar_t kFileWide[] = L"\u0444\u0430\u0439\u043B";

TEST(Win32Paths, NativePathOfAbsolutePaths) {
  struct Case {
    std::string script;
    std::wstring native;
  };
  const Case cases[] = {
      {"", L""},
      {"C:\\program files\\quorvane\\\\exe\\dat\\filename.ext",
       L"\\\\?\\C:\\program files\\quorvane\\exe\\dat\\filename.ext"},
      {"C:/a//b\\/\\c", L"\\\\?\\C:\\a\\b\\c"},
      {"C:\\q\\", L"\\\\?\\C:\\q\\"},
      {"C:\\q\\\\/\\", L"\\\\?\\C:\\q\\"},
      {"C:\\", L"\\\\?\\C:\\"},
      {"C:\\a\\b\\..\\c\\.\\d", L"\\\\?\\C:\\a\\c\\d"},
      // A leading pair opens a network path: kept as the UNC form, however many separators.
      {"\\\\server\\share\\f", L"\\\\?\\UNC\\server\\share\\f"},
      {"//server//share/f", L"\\\\?\\UNC\\server\\share\\f"},
      {"\\\\\\server\\share\\\\f\\", L"\\\\?\\UNC\\server\\share\\f\\"},
      // Already in the long form: taken as it stands.
      {"\\\\?\\C:\\x\\\\y", L"\\\\?\\C:\\x\\\\y"},
      {std::string("C:\\") + kDesk1251 + "\\\\" + kFile1251 + ".txt",
       std::wstring(L"\\\\?\\C:\\") + kDeskWide + L"\\" + kFileWide + L".txt"},
      // Ё, ё and №, outside the alphabet's run of the code page.
      {"C:\\\xA8\xB8\xB9.txt", L"\\\\?\\C:\\\u0401\u0451\u2116.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Utf8(NativePath(c.script)), Utf8(c.native));
  }
}

TEST(Win32Paths, RelativePathsAreMadeAbsoluteFromTheCurrentFolder) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ScopedCwd cwd(dir.path());
  ASSERT_TRUE(cwd.ok());
  const std::wstring here = L"\\\\?\\" + dir.path();
  const std::wstring drive = dir.path().substr(0, 2);  // "C:"
  struct Case {
    std::string script;
    std::wstring native;
  };
  const Case cases[] = {
      {"bin\\tool.exe", here + L"\\bin\\tool.exe"},
      {"bin\\\\tool\\", here + L"\\bin\\tool\\"},
      {".\\a\\..\\b", here + L"\\b"},
      {".", here},
      {"\\opt\\tool", L"\\\\?\\" + drive + L"\\opt\\tool"},
      {Cp1251(drive) + "bin", here + L"\\bin"},  // the drive's current folder
      {std::string(kDesk1251) + "\\" + kFile1251, here + L"\\" + kDeskWide + L"\\" + kFileWide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Utf8(NativePath(c.script)), Utf8(c.native));
  }
}

TEST(Win32Paths, LongPathKeepsWhatTheCodePageCannotHold) {
  // A host text (a typed folder, the desktop) reaches the system unchanged, never as "?".
  struct Case {
    std::wstring host;
    std::wstring native;
  };
  const Case cases[] = {
      {L"C:\\\u4E2D\u6587\\\\\u03A9.txt", L"\\\\?\\C:\\\u4E2D\u6587\\\u03A9.txt"},
      {L"C:/x\\\U0001F600/", L"\\\\?\\C:\\x\\\U0001F600\\"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.host));
    EXPECT_EQ(Utf8(LongPath(c.host)), Utf8(c.native));
  }
}

TEST(Win32Paths, ConversionsThroughTheTableMatchTheSystemsCodePage) {
  // Every CP1251 byte but 0x98 (which the code page leaves undefined) against the system's table.
  std::string all;
  for (int b = 1; b < 256; ++b) {
    if (b != 0x98) all += static_cast<char>(b);
  }
  std::wstring system(all.size() + 1, L'\0');
  const int n =
      ::MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, all.data(), static_cast<int>(all.size()),
                            system.data(), static_cast<int>(system.size()));
  ASSERT_EQ(n, static_cast<int>(all.size()));
  system.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(Utf8(WideFromCp1251(all)), Utf8(system));
  EXPECT_EQ(Cp1251FromWide(system), all);
  // What the code page lacks is escaped, and comes back unchanged (lone surrogates too).
  EXPECT_EQ(Cp1251FromWide(L"a\u4E2Db"), "a\x98\xE4\xB8\xAD" "b");
  const std::wstring host = L"C:\\Users\\Jos\u00E9\\\u65E5\u672C\U0001F600\xD800";
  EXPECT_EQ(WideFromCp1251(Cp1251FromWide(host)), host);
  const char utf8[] = "\xD1\x84\xE4\xB8\xAD\xF0\x9F\x98\x80";  // ф, 中, 😀
  EXPECT_EQ(Utf8(WideFromUtf8(utf8)), utf8);
  EXPECT_EQ(Utf8FromWide(L"\u0444\u4E2D\U0001F600"), utf8);
}

TEST(Win32Paths, TrimFolderNamesAsWindowsTakesNames) {
  struct Case {
    std::wstring path, trimmed;
  };
  const Case cases[] = {
      {L"c:\\app \\", L"c:\\app\\"},
      {L"c:\\app.\\sub. . \\", L"c:\\app\\sub\\"},
      {L"c:\\app. ", L"c:\\app"},
      {L"c:/app /sub./", L"c:/app/sub/"},
      {L"c:\\ app\\x", L"c:\\ app\\x"},  // leading blanks are part of the name
      {L"c:\\a.b\\c d", L"c:\\a.b\\c d"},
      {L"c:\\.\\..\\x", L"c:\\.\\..\\x"},
      {L"c:\\...\\x", L"c:\\\\x"},  // nothing left of the name: the separators count as one
      {L"\\\\server \\share.\\app \\", L"\\\\server\\share\\app\\"},
      {L"\\\\?\\c:\\app \\", L"\\\\?\\c:\\app \\"},  // the long form is taken as written
      {L"app .", L"app"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(TrimFolderNames(c.path)), Utf8(c.trimmed)) << Utf8(c.path);
}

// A wide text carried through Wtf8FromWide comes back unchanged from WideFromUtf8, a lone
// surrogate included; valid UTF-8 reads as the system reads it.
TEST(Win32Paths, Wtf8KeepsLoneSurrogates) {
  const std::wstring texts[] = {
      L"c:\\a\xD800" L"b",      L"c:\\\xDFFF",        L"\xDC00\xD800",
      L"\xD83D\xDE00 pair",     std::wstring(kFileWide), L"plain",
      L"\xD800\xD83D\xDE00\xDC00",
  };
  for (const std::wstring& t : texts) {
    EXPECT_TRUE(WideFromUtf8(Wtf8FromWide(t)) == t) << Utf8(t);
    // Through the lossless escape: the CP1251 text gives the same wide text back.
    EXPECT_TRUE(WideFromCp1251(Cp1251FromWide(WideFromUtf8(Wtf8FromWide(t)))) == t);
  }
  EXPECT_EQ(Wtf8FromWide(L"a\xD800"), "a\xED\xA0\x80");
  EXPECT_EQ(Wtf8FromWide(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_TRUE(WideFromUtf8("\xF0\x9F\x98\x80 \xD0\xB0") == L"\xD83D\xDE00 \x0430");
  EXPECT_TRUE(WideFromUtf8("a\xFF" "b") == L"a\xFFFD" L"b");
}

// The copy block's journal spells wide paths in WTF-8: the system's UTF-8 for every text that
// has one, and lone surrogates in the 3-byte form, so that every wide name comes back unchanged.
TEST(Win32Paths, Wtf8KeepsEveryWideName) {
  struct Case {
    std::wstring wide;
    std::string wtf8;  // "" when the system's UTF-8 is the answer (the text is valid UTF-16)
  };
  const Case cases[] = {
      {L"C:\\plain\\file.txt", ""},
      {L"\\\\?\\C:\\\u0444\u0430\u0439\u043B\\\u4E2D\U0001F600\u00E9\uFFFF", ""},
      {L"", ""},
      {std::wstring(L"a") + L'\xD800' + L"b", "a\xED\xA0\x80" "b"},   // a lone high surrogate
      {std::wstring(L"a") + L'\xDFFF', "a\xED\xBF\xBF"},             // a lone low one
      {std::wstring(1, L'\xDC00') + L'\xD800', "\xED\xB0\x80\xED\xA0\x80"},  // low before high
      {std::wstring(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80"},          // a pair: one character
      {std::wstring(L"\xD800\xE000"), "\xED\xA0\x80\xEE\x80\x80"},  // high, then no low
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.wide));
    const std::string want = c.wtf8.empty() ? Utf8(c.wide) : c.wtf8;
    EXPECT_EQ(Wtf8FromWide(c.wide), want);
    EXPECT_TRUE(WideFromWtf8(Wtf8FromWide(c.wide)) == c.wide);
  }
  // Bytes no WTF-8 holds: each bad byte is one U+FFFD, and what follows is read again.
  EXPECT_TRUE(WideFromWtf8("a\xFF" "b\xC0\xAF\xE0\x80\x80\xF4\x90\x80\x80\xE4\xB8") ==
              std::wstring(L"a\uFFFDb") + std::wstring(11, L'\uFFFD'));
}

TEST(Win32ErrorText, KnownCodesGiveTheSystemsTextWithoutItsEnding) {
  const DWORD codes[] = {ERROR_FILE_NOT_FOUND,
                         ERROR_PATH_NOT_FOUND,
                         ERROR_ACCESS_DENIED,
                         ERROR_DIRECTORY,
                         ERROR_DISK_FULL,
                         ERROR_SHARING_VIOLATION,
                         static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)),
                         static_cast<DWORD>(E_FAIL)};
  for (const DWORD code : codes) {
    SCOPED_TRACE(code);
    // The system's own text, as FormatMessageW gives it in this process's language.
    wchar_t* raw = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const ScopedLocal owner(raw);
    ASSERT_GT(n, 0u) << "the system has no text for this code";
    std::wstring expected(raw, n);
    while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r')) {
      expected.pop_back();
    }
    if (!expected.empty() && expected.back() == L'.') expected.pop_back();
    const std::string text = ErrorText(code);
    EXPECT_EQ(text, Cp1251(expected));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
  }
}

TEST(Win32ErrorText, UnknownCodesGiveTheNumber) {
  struct Case {
    DWORD code;
    const char* text;
  };
  const Case cases[] = {
      {0x0000FFFF, "error 0x0000FFFF"},
      {0xDEADBEEF, "error 0xDEADBEEF"},
      {0x20000001, "error 0x20000001"},  // the customer bit: never a system code
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.code), c.text);
}

}  // namespace
}  // namespace platform::win32
