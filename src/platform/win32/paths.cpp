// Mapping script paths onto Windows paths, and the host's texts.
#include "platform/win32/paths.h"

#include <vector>

#include "core/cp1251.h"

namespace platform::win32 {

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

}  // namespace

std::wstring WideFromCp1251(std::string_view cp1251) {
  const std::u16string u = core::ToUtf16(cp1251);
  return std::wstring(u.begin(), u.end());
}

std::string Cp1251FromWide(std::wstring_view wide) {
  return core::FromUtf16(std::u16string(wide.begin(), wide.end()));
}

namespace {

// The system's own UTF-8 decoding of a piece without encoded surrogates.
std::wstring DecodeUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

// Three bytes ED A0..BF 80..BF: a surrogate in generalized UTF-8 (WTF-8).
bool EncodedSurrogate(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  return i + 2 < s.size() && b(i) == 0xED && b(i + 1) >= 0xA0 && b(i + 1) <= 0xBF &&
         b(i + 2) >= 0x80 && b(i + 2) <= 0xBF;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (!EncodedSurrogate(utf8, i)) continue;
    out += DecodeUtf8(utf8.substr(start, i - start));
    const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
    const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
    out += static_cast<wchar_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    i += 2;
    start = i + 1;
  }
  out += DecodeUtf8(utf8.substr(start));
  return out;
}

std::string Wtf8FromWide(std::wstring_view wide) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      ++i;  // a pair: the system encodes it
      continue;
    }
    if (!high && !low) continue;
    out += Utf8FromWide(wide.substr(start, i - start));
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    start = i + 1;
  }
  out += Utf8FromWide(wide.substr(start));
  return out;
}

std::wstring TrimFolderNames(std::wstring_view path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return std::wstring(path);
  std::wstring out;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::wstring_view name = path.substr(begin, end - begin);
    if (name != L"." && name != L"..") {
      while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.remove_suffix(1);
    }
    out += name;
    if (end < path.size()) out += path[end];
    begin = end + 1;
  }
  return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

std::wstring LongPath(std::wstring path) {
  if (path.empty()) return path;
  // Already in the long form: taken as it stands.
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  // A leading pair of separators opens a network path and stays; every other run is one.
  std::wstring collapsed;
  collapsed.reserve(path.size());
  std::size_t i = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    collapsed = L"\\\\";
    while (i < path.size() && IsSeparator(path[i])) ++i;
  }
  for (; i < path.size(); ++i) {
    if (!IsSeparator(path[i])) {
      collapsed += path[i];
    } else if (collapsed.empty() || collapsed.back() != L'\\') {
      collapsed += L'\\';
    }
  }
  const bool trailing = collapsed.size() > 1 && collapsed.back() == L'\\';
  DWORD need = ::GetFullPathNameW(collapsed.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring full(need, L'\0');
  need = ::GetFullPathNameW(collapsed.c_str(), need, full.data(), nullptr);
  if (need == 0 || need >= full.size()) return {};
  full.resize(need);
  if (trailing && (full.empty() || full.back() != L'\\')) full += L'\\';
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring NativePath(const std::string& script_path) {
  return LongPath(WideFromCp1251(script_path));
}

std::wstring SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const ScopedLocal owner(text);
  std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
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

std::wstring ModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 32768) return {};  // the longest path the system has
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform::win32
