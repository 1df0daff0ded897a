// The standard streams of a Windows program that may have no console of its own: the installer is
// a GUI program, so its text reaches a console only when it attaches to its parent's.
#pragma once

#include <string_view>

namespace host::win32 {

// Writes utf8 to the process's standard error (or output). A console gets it as UTF-16 through
// WriteConsoleW, so Cyrillic shows right whatever the console's code page; a file or pipe that
// the parent redirected the stream to gets the UTF-8 bytes. When the parent gave no such stream,
// the process attaches to the parent's console (AttachConsole(ATTACH_PARENT_PROCESS)) once, if
// there is one; otherwise the text goes nowhere. Never fails.
void WriteStderr(std::string_view utf8);
void WriteStdout(std::string_view utf8);

}  // namespace host::win32
