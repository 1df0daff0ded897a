// The command line and standard streams of a console tool (mkinstall) on Windows: arguments
// taken from the wide command line and given as UTF-8, texts written as UTF-8 whatever the
// system's code pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::win32 {

// The arguments after the program's name, split from GetCommandLineW by CommandLineToArgvW and
// converted to UTF-8, so that names outside the ANSI code page arrive whole. argc and argv (the
// runtime's ANSI split) are used only when the system cannot split the line.
std::vector<std::string> ToolArguments(int argc, char** argv);

// Writes utf8 to standard output or standard error (console.h: a console gets UTF-16, a file or
// pipe the UTF-8 bytes unchanged, with no line-end translation). A failed write goes unnoticed.
void PrintOut(std::string_view utf8);
void PrintErr(std::string_view utf8);

}  // namespace platform::win32
