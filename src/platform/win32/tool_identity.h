// Whether two host paths name one file, for mkinstall's commands that read one file while they
// write another: writing over a file that is being read through a mapping would cut it short
// under the reader.
#pragma once

#include <string>

namespace platform::win32 {

// True when both paths (UTF-8) exist and name the same file (the same volume serial number and
// file index, links followed). False when either cannot be opened for its attributes.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace platform::win32
