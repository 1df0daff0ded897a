// Host paths for mkinstall on POSIX hosts.
#include "platform/tool_paths.h"

#include "platform/posix/paths.h"

namespace platform {

const std::string_view kExecutableSuffix = "";
const bool kNamesIgnoreCase = false;

using posix::NativePath;

std::string HostFromScriptPath(const std::string& script_path) {
  return NativePath(script_path);
}

bool IsAbsolutePath(std::string_view host_path) {
  return !host_path.empty() && host_path.front() == '/';
}

std::string FolderOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the cut below would leave an empty folder, which JoinPath drops, turning a rooted
  // path into a relative one.
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // A folder of "/" already ends in its separator: joined with "a" it gives "/a", not "//a".
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

bool IsPlainFileName(std::string_view utf8) {
  // The explicit length 2 keeps the zero byte in the set; without it the view would end there and
  // hold "/" alone.
  return !utf8.empty() && utf8 != "." && utf8 != ".." &&
         utf8.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace platform
