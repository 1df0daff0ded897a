// The desktop folder of a freedesktop.org session and the desktop entry written into it.
#include "platform/posix/desktop.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "core/cp1251.h"
#include "core/error.h"
#include "core/messages.h"
#include "platform/posix/file_system.h"
#include "platform/posix/paths.h"

namespace platform::posix {

namespace {

constexpr const char* kShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kDesktopKey = "XDG_DESKTOP_DIR";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The value of a user-dirs.dirs line "KEY=value": shell-like double quotes, with a backslash
// taking the next character literally. Unquoted values are taken as they stand.
std::string UnquoteValue(const std::string& raw) {
  if (raw.empty() || raw.front() != '"') return raw;
  std::string out;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == '"') break;
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

// The last assignment of key in the file (later lines win, as when a shell sources it); nothing
// when the file or the key is missing.
std::optional<std::string> ReadUserDir(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::optional<std::string> found;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, key.size(), key) != 0 || line.size() <= start + key.size() ||
        line[start + key.size()] != '=') {
      continue;
    }
    std::string value = line.substr(start + key.size() + 1);
    while (!value.empty() &&
           (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
      value.pop_back();
    }
    found = UnquoteValue(value);
  }
  return found;
}

}  // namespace

std::string PosixDesktop::GetShellFolder(const std::string& name) {
  const std::string missing = core::FormatMessage(core::messages::kNoFolderValue, name);
  const std::string home = Env("HOME");
  if (home.empty()) {
    throw core::InstallError(core::FormatMessage(core::messages::kNoFolderKey, kShellFoldersKey));
  }
  if (name != "Desktop") throw core::InstallError(missing);

  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = home + "/.config";
  std::string folder = home + "/Desktop";
  if (auto value = ReadUserDir(config + "/user-dirs.dirs", kDesktopKey)) {
    if (value->empty()) throw core::InstallError(missing);
    if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/')) {
      folder = home + value->substr(5);
    } else if (value->front() == '/') {
      folder = *value;
    }
  }
  return core::FromUtf8(folder);
}

namespace {

// A string value as desktop entries escape it.
std::string Escaped(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// One Exec argument: always quoted (allowed for any argument, needed for blanks and the reserved
// characters), the four characters that keep a meaning inside the quotes escaped, and "%" doubled
// so that it is no field code.
std::string ExecArgument(std::string_view arg) {
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

}  // namespace

std::string DesktopEntry(const std::string& name, const std::string& target,
                         const std::string& folder) {
  return "[Desktop Entry]\nType=Application\nName=" + Escaped(name) +
         "\nExec=" + Escaped(ExecArgument(target)) + "\nPath=" + Escaped(folder) + "\n";
}

bool PosixDesktop::WriteShortcut(const std::string& link_path, const std::string& target,
                                 std::string* why) {
  const std::string native_target = AbsoluteNativePath(target);
  if (native_target.empty()) {
    if (why != nullptr) *why = ErrorText(ENOENT);
    return false;
  }
  const std::string native_link = NativePath(link_path);
  // The entry's name is the link's file name without ".desktop": the shortcut's name everywhere.
  std::string name = native_link.substr(native_link.rfind('/') + 1);
  if (name.size() > LinkExtension().size()) name.resize(name.size() - LinkExtension().size());
  const std::size_t slash = native_target.rfind('/');
  const std::string folder = slash == 0 ? "/" : native_target.substr(0, slash);
  const std::string text = DesktopEntry(name, native_target, folder);
  auto out = CreateReplacingNative(native_link, why);
  return out && out->Write(text.data(), text.size(), why) && out->Commit(0755, why);
}

}  // namespace platform::posix
