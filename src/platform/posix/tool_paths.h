// Host paths for the packer mkinstall on POSIX hosts: UTF-8 text with "/" separators. Where a
// script path lies on disk, how host paths split and join, which names are plain file names, and
// where the running program lies.
#pragma once

#include <string>
#include <string_view>

namespace platform::posix {

// How the names of this host's programs end ("install", not "install.exe").
inline constexpr std::string_view kExecutableSuffix = "";

// Whether names that differ only in letter case name the same file: not on POSIX file systems.
inline constexpr bool kNamesIgnoreCase = false;

// The host path for a script path (CP1251, "\" separators): the installer's own mapping
// (NativePath): UTF-8, "\" and "/" both separate, a run of separators is one, a leading drive
// letter ("c:") stands for the root "/". Never fails.
std::string HostFromScriptPath(const std::string& script_path);

// True when host_path begins at the root ("/").
bool IsAbsolutePath(std::string_view host_path);

// The folder part of a host path: "." when it has no "/", "/" for a name in the root.
std::string FolderOf(const std::string& host_path);

// name (a relative host path) below folder, with one "/" between them; folder empty: name.
std::string JoinPath(const std::string& folder, const std::string& name);

// True when utf8 can name one file inside a folder: not empty, neither "." nor "..", no "/" and
// no zero byte. Any other byte is allowed on POSIX.
bool IsPlainFileName(std::string_view utf8);

// The running program's own file (from /proc/self/exe); empty when the system does not say.
std::string ExecutablePath();

}  // namespace platform::posix
