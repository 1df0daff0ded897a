// The command line and standard streams of a console tool (mkinstall). On POSIX both are UTF-8
// bytes as they stand; on Windows the arguments come from the wide command line and texts are
// written as UTF-8 whatever the system's code pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments after the program's name, as UTF-8. POSIX: as the system passed them to main.
// Windows: split from GetCommandLineW by CommandLineToArgvW, so that names outside the ANSI code
// page arrive whole; argc and argv (the runtime's ANSI split) are used only when the system cannot
// split the line.
std::vector<std::string> ToolArguments(int argc, char** argv);

// Writes utf8 to standard output or standard error. POSIX: through C stdio (buffered as stdio
// buffers them). Windows: a console gets UTF-16, a file or pipe the UTF-8 bytes unchanged, with
// no line-end translation. A failed write goes unnoticed.
void PrintOut(std::string_view utf8);
void PrintErr(std::string_view utf8);

}  // namespace platform
