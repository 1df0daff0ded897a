// The desktop folder of a freedesktop.org session and the .lnk shortcut written into it.
#include "platform/posix/desktop.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "core/cp1251.h"
#include "core/error.h"
#include "core/messages.h"
#include "formats/shell_link.h"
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

bool PosixDesktop::WriteShortcut(const std::string& link_path, const std::string& target,
                                 std::string* why) {
  namespace lnk = formats::shell_link;
  lnk::Target t;
  const std::string native_target = AbsoluteNativePath(target);
  // The link's ANSI path can hold CP1251 only; its Unicode path holds the target exactly.
  const std::string target_text = core::FromUtf8(native_target);
  t.ansi_path = core::WithoutEscapes(target_text);
  t.unicode_path = core::ToUtf16(target_text);
  struct stat st;
  if (stat(native_target.c_str(), &st) == 0) {
    t.attributes = S_ISDIR(st.st_mode) ? lnk::kAttributeDirectory : lnk::kAttributeNormal;
    t.creation_time = lnk::FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    t.access_time = lnk::FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    t.write_time = lnk::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    t.file_size = static_cast<std::uint32_t>(st.st_size);
  }
  if (t.ansi_path.empty()) {
    if (why != nullptr) *why = ErrorText(ENOENT);
    return false;
  }
  const std::vector<std::uint8_t> bytes = lnk::Write(t);
  auto out = CreateReplacingNative(NativePath(link_path), why);
  return out && out->Write(bytes.data(), bytes.size(), why) && out->Commit(0644, why);
}

}  // namespace platform::posix
