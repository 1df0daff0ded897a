// Mapping the script's backslash paths onto the packing host's file names, the installer's way.
#include "script_paths.h"

#include "platform/posix/paths.h"

namespace mkinstall {

std::string HostPath(const std::string& folder, const std::string& script_path) {
  const std::string native = platform::posix::NativePath(script_path);
  if (!native.empty() && native[0] == '/') return native;
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  return out + native;
}

std::string FolderOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

}  // namespace mkinstall
