// Console test for mkinstall on Windows: only a console handle has a console mode.
#include "platform/tool_terminal.h"

#include "host/win32/windows.h"

namespace platform {

bool StderrIsTerminal() {
  DWORD mode = 0;
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace platform
