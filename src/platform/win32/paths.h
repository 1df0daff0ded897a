// Script paths (CP1251, backslash separators, drive letters) mapped onto Windows' wide paths. The
// texts they pass through (CP1251, UTF-8, WTF-8) are the host's basics, in host/win32/text.h.
#pragma once

#include <string>
#include <string_view>

#include "host/win32/text.h"
#include "host/win32/windows.h"

namespace platform::win32 {

// The wide path for a script path. The text goes through the CP1251 table; "\" and "/" both
// separate and a run of separators counts as one, but for the two that open a network path
// ("\\server\share"). The result is made absolute against the current folder (GetFullPathNameW,
// which also resolves "." and "..") and given in the "\\?\" form ("\\?\UNC\" for network paths),
// so that paths longer than MAX_PATH work. A trailing separator is kept. The empty path gives the
// empty path; so does a path the system cannot make absolute.
std::wstring NativePath(const std::string& script_path);

// The same for a path that is already wide (a host path that needs no table).
std::wstring LongPath(std::wstring path);

// Where the folders of a long-form path begin: after "\\?\C:\" or "\\?\UNC\server\share\" (0 for
// a path in no long form).
std::size_t LongPathRootLength(std::wstring_view path);

// True when the last part of a host path (UTF-8) is one of the names the system reads as a device
// wherever it stands: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case, with or without an
// extension or trailing spaces ("nul.txt", "COM1 ").
bool IsDeviceName(std::string_view utf8_path);

}  // namespace platform::win32
