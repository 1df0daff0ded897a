// Host paths for mkinstall on Windows.
#include "platform/tool_paths.h"

#include "core/cp1251.h"
#include "host/win32/windows.h"
#include "platform/win32/paths.h"

namespace platform {

const std::string_view kExecutableSuffix = ".exe";
const bool kNamesIgnoreCase = true;

using win32::IsDeviceName;

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}


}  // namespace

std::string HostFromScriptPath(const std::string& script_path) {
  // Separators and the drive colon are ASCII, and UTF-8 never uses ASCII bytes inside a
  // multi-byte character, so the mapping can work on the converted text byte by byte.
  const std::string utf8 = core::ToUtf8(script_path);
  std::string out;
  std::size_t i = 0;
  // A run of two or more leading separators collapses to exactly two, so "//srv//share/" becomes
  // "\\srv\share\"; a single leading one falls through to the loop and stays a root.
  if (utf8.size() >= 2 && IsSeparator(utf8[0]) && IsSeparator(utf8[1])) {
    out = "\\\\";
    while (i < utf8.size() && IsSeparator(utf8[i])) ++i;
  }
  for (; i < utf8.size(); ++i) {
    if (!IsSeparator(utf8[i])) {
      out += utf8[i];
    } else if (out.empty() || out.back() != '\\') {
      out += '\\';
    }
  }
  return out;
}

bool IsAbsolutePath(std::string_view host_path) {
  // A drive-relative path such as "c:data" counts as absolute too, since no separator is required
  // after the colon.
  return HasDrive(host_path) || (!host_path.empty() && IsSeparator(host_path.front()));
}

std::string FolderOf(const std::string& host_path) {
  const std::size_t sep = host_path.find_last_of("\\/");
  if (sep == std::string::npos) return HasDrive(host_path) ? host_path.substr(0, 2) : ".";
  const std::size_t root = HasDrive(host_path) ? 2 : 0;
  // The separator stays here because "c:" alone would mean drive C's current folder, not its root;
  // "c:\a\b" has its last separator at 4, not 2, and gives "c:\a".
  if (sep == root) return host_path.substr(0, sep + 1);  // "c:\name", "\name"
  return host_path.substr(0, sep);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // A backslash after a bare drive would turn "c:" plus "name" from drive-relative into "c:\name",
  // in the root.
  if (IsSeparator(folder.back()) || (folder.size() == 2 && HasDrive(folder))) return folder + name;
  return folder + '\\' + name;
}

bool IsPlainFileName(std::string_view utf8) {
  if (utf8.empty() || utf8 == "." || utf8 == "..") return false;
  for (const char c : utf8) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast every
    // non-ASCII name would be refused as a control character.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  if (utf8.back() == '.' || utf8.back() == ' ') return false;
  return !IsDeviceName(utf8);
}

}  // namespace platform
