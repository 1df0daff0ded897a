// Console test for mkinstall on Windows: only a console handle has a console mode.
#include "platform/win32/tool_terminal.h"

#include "platform/win32/windows_support.h"

namespace platform::win32 {

bool StderrIsTerminal() {
  DWORD mode = 0;
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace platform::win32
