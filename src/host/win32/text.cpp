// The host's texts on Windows: UTF-16 to and from CP1251 (the project's one table), UTF-8 and
// WTF-8; the system's error texts; the running program's own file.
#include "host/win32/text.h"

#include <vector>

#include "core/cp1251.h"

namespace host::win32 {

namespace {

// Converts between the system's wide strings and the program's narrow ones, and fetches system
// texts whose length is not known beforehand. CP1251 goes through core's table by way of char16_t
// strings. UTF-8 input shares the WTF-8 reader, while UTF-8 output is left to the system. Error
// texts are built wide and then narrowed to CP1251. The functions share no state.
bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

}  // namespace

std::wstring WideFromCp1251(std::string_view cp1251) {
  const std::u16string u = core::ToUtf16(cp1251);
  // wchar_t has 16 bits on Windows, so the code units carry over one to one.
  return std::wstring(u.begin(), u.end());
}

std::string Cp1251FromWide(std::wstring_view wide) {
  return core::FromUtf16(std::u16string(wide.begin(), wide.end()));
}

// Valid UTF-8 is also valid WTF-8. The one difference is that an encoded lone surrogate comes
// through as itself, not as U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8) { return WideFromWtf8(utf8); }

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  // The first call only measures. With an explicit length the count includes no terminating zero,
  // so out gets exactly n bytes.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

std::string Wtf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    // A high surrogate followed by a low one is one character; either alone stays what it is.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Lone surrogates land here as well: D800 becomes ED A0 80, which WideFromWtf8 turns back
      // into D800.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring WideFromWtf8(std::string_view wtf8) {
  std::wstring out;
  out.reserve(wtf8.size());
  std::size_t i = 0;
  while (i < wtf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(wtf8[i]);
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF; these and
    // stray continuation bytes get length 0, which means invalid.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0              ? 3
                               : lead >= 0xF0 && lead < 0xF5              ? 4
                                                                          : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                               : lead & 0x07;
    bool valid = length != 0 && i + length <= wtf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(wtf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // The shortest form only, and nothing past U+10FFFF.
    if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))) {
      valid = false;
    }
    // Only one byte is skipped, so a valid character right after a broken sequence is kept: E2 82
    // 41 gives two U+FFFD and then "A".
    if (!valid) {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    i += length;
    if (c >= 0x10000) {
      // The reverse of the joining in Wtf8FromWide: 0x1F600 leaves 0xF600, which splits into D83D
      // and DE00.
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

std::wstring SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const ScopedLocal owner(text);
  std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  // System messages usually end in a full stop and a line break, which would get in the way inside
  // a longer line.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  // Also reached when trimming left nothing. Code 5 would give "error 0x00000005".
  if (message.empty()) {
    message = L"error 0x";
    for (int shift = 28; shift >= 0; shift -= 4)
      message += L"0123456789ABCDEF"[(code >> shift) & 15];
  }
  return message;
}

std::string ErrorText(DWORD code) {
  return Cp1251FromWide(SystemText(code));
}

std::wstring TrimFolderNames(std::wstring_view path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return std::wstring(path);
  std::wstring out;
  std::size_t begin = 0;
  // The bound is inclusive so that the empty name after a closing separator, or an empty path,
  // still gets its turn; begin then passes the size and the loop ends.
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::wstring_view name = path.substr(begin, end - begin);
    // "." and ".." would be trimmed to nothing and change the path's meaning. Other names lose
    // their tail: "C:\a. \b." becomes "C:\a\b".
    if (name != L"." && name != L"..") {
      while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.remove_suffix(1);
    }
    out += name;
    if (end < path.size()) out += path[end];
    begin = end + 1;
  }
  return out;
}

std::wstring ModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A result that fills the whole buffer means the path was cut, so only a smaller count is
    // accepted.
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 32768) return {};  // the longest path the system has
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace host::win32
