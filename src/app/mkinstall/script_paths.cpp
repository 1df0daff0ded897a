// Mapping the script's backslash paths onto the packing host's file names, the installer's way.
#include "script_paths.h"

#include "host.h"

namespace mkinstall {

std::string HostPath(const std::string& folder, const std::string& script_path) {
  const std::string native = host::HostFromScriptPath(script_path);
  return host::IsAbsolutePath(native) ? native : host::JoinPath(folder, native);
}

}  // namespace mkinstall
