// Mapping the script's backslash paths onto the packing host's file names, the installer's way.
#include "script_paths.h"

#include "platform/tool_paths.h"

namespace mkinstall {

std::string HostPath(const std::string& folder, const std::string& script_path) {
  const std::string native = platform::HostFromScriptPath(script_path);
  return platform::IsAbsolutePath(native) ? native : platform::JoinPath(folder, native);
}

}  // namespace mkinstall
