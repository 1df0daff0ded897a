// The command line and standard streams of a console tool (mkinstall) on POSIX hosts, where both
// are UTF-8 bytes as they stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

// The arguments after the program's name, as the system passed them to main.
std::vector<std::string> ToolArguments(int argc, char** argv);

// Writes utf8 to standard output or standard error through C stdio (buffered as stdio buffers
// them). A failed write goes unnoticed.
void PrintOut(std::string_view utf8);
void PrintErr(std::string_view utf8);

}  // namespace platform::posix
