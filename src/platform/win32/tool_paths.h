// Host paths for the packer mkinstall on Windows: UTF-8 text with "\" separators ("/" is taken
// too), drive letters and network paths. Where a script path lies on disk, how host paths split
// and join, which names are plain file names, and where the running program lies.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// How the names of this host's programs end ("install.exe").
inline constexpr std::string_view kExecutableSuffix = ".exe";

// Whether names that differ only in letter case name the same file: on Windows' file systems, yes.
inline constexpr bool kNamesIgnoreCase = true;

// The host path for a script path (CP1251, "\" separators), mapped as the installer maps it
// (NativePath) but left as the script gives it: UTF-8, "\" and "/" both separate and a run of
// separators is one "\", but for the two that open a network path ("\\server\share"); drive
// letters stay ("c:\data", and "c:data" relative to drive C's current folder). Never fails.
std::string HostFromScriptPath(const std::string& script_path);

// True when host_path does not hang off the current folder: it begins with a drive letter and a
// colon, or with a separator (the current drive's root, or a network path).
bool IsAbsolutePath(std::string_view host_path);

// The folder part of a host path: "." when it has no separator, "c:" for "c:name", the root with
// its separator ("c:\", "\") for a name in a root.
std::string FolderOf(const std::string& host_path);

// name (a relative host path) below folder, with one "\" between them; folder empty: name;
// folder a bare drive ("c:"): joined without a separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// True when utf8 can name one file inside a folder and nothing else: not empty, neither "." nor
// "..", none of the characters Windows refuses or reads as separators, drives or streams
// (\ / : * ? " < > |, control characters), no trailing dot or space (the system drops them), and
// no device name (IsDeviceName).
bool IsPlainFileName(std::string_view utf8);

// True when the last part of a host path is one of the names the system reads as a device
// wherever it stands: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case, with or without an
// extension or trailing spaces ("nul.txt", "COM1 ").
bool IsDeviceName(std::string_view utf8_path);

// The running program's own file (GetModuleFileNameW); empty when the system does not say.
std::string ExecutablePath();

}  // namespace platform::win32
