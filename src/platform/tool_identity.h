// Whether two host paths name one file, for mkinstall's commands that read one file while they
// write another: writing over a file that is being read through a mapping would cut it short
// under the reader.
#pragma once

#include <string>

namespace platform {

// True when both paths (UTF-8) exist and name the same file, links followed: the same device and
// inode on POSIX, the same volume serial number and file index on Windows. False when either
// cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace platform
