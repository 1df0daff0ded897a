// Script paths on the packing host: where a CP1251 backslash path of the script lies on disk.
#pragma once

#include <string>

namespace mkinstall {

// The host path (UTF-8) of a script path, by the host's mapping (platform::HostFromScriptPath: CP1251
// to UTF-8, "\" and "/" both separate and a run of them is one; on POSIX a leading drive letter
// stands for the root "/", on Windows drive letters and backslashes stay), taken from folder (a
// host path) when it is relative. A trailing separator is kept. Never fails. The mapping is the
// installer's own, so a payload is taken from where the installer would look.
std::string HostPath(const std::string& folder, const std::string& script_path);

}  // namespace mkinstall
