// The Processes port on Windows: CreateProcessW with the program's path and no command line, in a
// given current folder, and a wait without a time limit.
#pragma once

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
  bool StartAndWait(const char* program, const char* folder, int* exit_code,
                    std::string* why) override;
};

}  // namespace platform::win32
