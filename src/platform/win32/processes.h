// The Processes port on Windows: CreateProcessW with the program's path and no command line, in a
// given current folder, and a wait without a time limit.
#pragma once

#include <string>

#include "core/ports.h"

namespace platform::win32 {

class Win32Processes : public core::Processes {
 public:
  // program and folder are CP1251 script paths, converted through the table; runs of backslashes
  // count as one. The program is started as named: no quotes added, no search along PATH, no
  // default extension, no arguments (the system makes its path the whole command line); a relative
  // path is taken from the installer's current folder. The new process and its first thread get
  // inheritable handles, it inherits the installer's inheritable handles and environment, normal
  // priority, default start-up information. folder empty: the installer's current folder (an empty
  // text would make the call fail). Waits with WaitForSingleObject(INFINITE) and closes both
  // handles. False when nothing could be started or the wait failed. Never throws.
  // While it waits, the messages of this thread's windows are answered (AnswerSystemMessages),
  // so that a window over a long-running program is never shown as not responding.
  bool StartAndWait(const char* program, const char* folder, int* exit_code,
                    std::string* why) override;
};

// The path handed to CreateProcessW for a CP1251 script path: through the table, "/" made "\",
// runs of separators made one, except the leading pair that opens a network path
// ("\\server\share\x.exe") or the long form ("\\?\C:\x.exe"), which stays as written. Not made
// absolute: a relative program is the system's to find from the current folder.
std::wstring ProcessPath(const char* path);

}  // namespace platform::win32
