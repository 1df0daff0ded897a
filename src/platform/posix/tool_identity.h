// Whether two host paths name one file, for mkinstall's commands that read one file while they
// write another: writing over a file that is being read through a mapping would cut it short
// under the reader.
#pragma once

#include <string>

namespace platform::posix {

// True when both paths exist and name the same file (the same device and inode, links followed).
// False when either cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace platform::posix
