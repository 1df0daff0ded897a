// Script paths on the packing host: where a CP1251 backslash path of the script lies on disk.
#pragma once

#include <string>

namespace mkinstall {

// The host (UTF-8, "/"-separated) path of a script path: CP1251 is converted to UTF-8, "\" and
// "/" both separate, a run of separators counts as one, a leading drive letter ("c:") or a
// leading separator makes the path absolute from "/", and a relative path is taken from folder
// (a host path). A trailing separator is kept. Never fails. The mapping is the installer's own
// (platform::posix::NativePath), so a payload is taken from where the installer would look.
std::string HostPath(const std::string& folder, const std::string& script_path);

// The folder part of a host path: "." when it has no "/", "/" for a file in the root.
std::string FolderOf(const std::string& host_path);

}  // namespace mkinstall
