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

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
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
