// Script paths (CP1251, backslash separators, drive letters) mapped onto POSIX paths (UTF-8).
#pragma once

#include <string>

namespace platform::posix {

// The native path for a script path: CP1251 converted to UTF-8; "\" and "/" both separate, and a
// run of separators counts as one ("/" alone stays the root); a leading drive letter ("c:") stands
// for the root folder "/" ("c:foo" and "c:\foo" both give "/foo"). A trailing separator is kept
// (as one "/"). Relative paths stay relative, taken from the current folder by the system.
// The empty path gives the empty path. Never fails.
std::string NativePath(const std::string& script_path);

// The native path made absolute against the current folder when it is relative; unchanged when
// the current folder cannot be read (the caller then fails on its own terms).
std::string AbsoluteNativePath(const std::string& script_path);

// The text of an errno value as CP1251, for messages the user sees.
std::string ErrorText(int error);

// Sets *why (when given) to ErrorText(error) and returns false, so that a failing call reads
// `return SetWhy(why, errno);`.
inline bool SetWhy(std::string* why, int error) {
  if (why != nullptr) *why = ErrorText(error);
  return false;
}

}  // namespace platform::posix
