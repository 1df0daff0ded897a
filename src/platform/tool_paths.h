// Host paths for the packer mkinstall: UTF-8 text. POSIX: "/" separators. Windows: "\"
// separators ("/" is taken too), drive letters and network paths. Where a script path lies on
// disk, how host paths split and join, which names are plain file names, and where the running
// program lies.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// How the names of this host's programs end: "" on POSIX ("install"), ".exe" on Windows.
extern const std::string_view kExecutableSuffix;

// Whether names that differ only in letter case name the same file: not on POSIX file systems,
// yes on Windows' file systems.
extern const bool kNamesIgnoreCase;

// The host path for a script path (CP1251, "\" separators), mapped as the installer maps it
// (NativePath): UTF-8, "\" and "/" both separate and a run of separators is one. Never fails.
// POSIX: "/" separators; a leading drive letter ("c:") stands for the root "/".
// Windows: "\" separators, but for the two that open a network path ("\\server\share"); left as
// the script gives it otherwise: drive letters stay ("c:\data", and "c:data" relative to drive
// C's current folder).
std::string HostFromScriptPath(const std::string& script_path);

// True when host_path does not hang off the current folder. POSIX: it begins at the root ("/").
// Windows: it begins with a drive letter and a colon, or with a separator (the current drive's
// root, or a network path).
bool IsAbsolutePath(std::string_view host_path);

// The folder part of a host path: "." when it has no separator; the root with its separator
// ("/", "c:\", "\") for a name in a root; "c:" for "c:name" on Windows.
std::string FolderOf(const std::string& host_path);

// name (a relative host path) below folder, with one separator between them; folder empty: name;
// on Windows a bare drive ("c:") is joined without a separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// True when utf8 can name one file inside a folder and nothing else: not empty, neither "." nor
// "..", no separator and no zero byte. POSIX allows any other byte. Windows also refuses the
// characters it reads as drives or streams or refuses outright (: * ? " < > |, control
// characters), a trailing dot or space (the system drops them) and a device name (CON, NUL,
// COM1, ... with or without an extension).
bool IsPlainFileName(std::string_view utf8);

}  // namespace platform
