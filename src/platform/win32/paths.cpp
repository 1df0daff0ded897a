// Mapping script paths onto Windows paths.
#include "platform/win32/paths.h"

#include <vector>

#include "core/cp1251.h"

namespace platform::win32 {

using host::win32::WideFromCp1251;

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// Two passes: separators are collapsed here, then GetFullPathNameW makes the path absolute and
// resolves dots. Both must precede the prefix, because the system takes "\\?\" paths literally,
// with no "/" or ".." handling.
std::wstring LongPath(std::wstring path) {
  if (path.empty()) return path;
  // Already in the long form: taken as it stands.
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  // A leading pair of separators opens a network path and stays; every other run is one.
  std::wstring collapsed;
  collapsed.reserve(path.size());
  std::size_t i = 0;
  // Any longer leading run also shrinks to the pair: "///srv//a/" becomes "\\srv\a\".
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
  // With no buffer the call returns the size including the terminating null; the second call
  // returns the length without it.
  DWORD need = ::GetFullPathNameW(collapsed.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring full(need, L'\0');
  need = ::GetFullPathNameW(collapsed.c_str(), need, full.data(), nullptr);
  // A result that no longer fits means the current folder changed between the calls; the path is
  // then given up as empty.
  if (need == 0 || need >= full.size()) return {};
  full.resize(need);
  if (trailing && (full.empty() || full.back() != L'\\')) full += L'\\';
  // The pair gives way to the prefix: "\\srv\a" becomes "\\?\UNC\srv\a".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::size_t LongPathRootLength(std::wstring_view path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    // For "\\?\UNC\srv\share\a" the search from 8 stops at 11, the next at 17, giving 18. A root
    // without its closing separator counts whole.
    std::size_t at = path.find(L'\\', 8);                       // after the server
    if (at != std::wstring_view::npos) at = path.find(L'\\', at + 1);  // after the share
    return at == std::wstring_view::npos ? path.size() : at + 1;
  }
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.size() >= 7 ? 7 : path.size();
  return 0;
}

std::wstring NativePath(const std::string& script_path) {
  return LongPath(WideFromCp1251(script_path));
}

bool IsDeviceName(std::string_view utf8_path) {
  const std::size_t sep = utf8_path.find_last_of("\\/:");
  std::string_view name = sep == std::string_view::npos ? utf8_path : utf8_path.substr(sep + 1);
  // The extension goes before the spaces, so "nul .txt" is still reduced to "nul".
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper;
  for (const char c : name) upper += AsciiUpper(c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // Exactly four characters: "COM1" matches, "COM0" and "COM10" do not.
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace platform::win32
