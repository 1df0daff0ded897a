// The Processes port on POSIX hosts: start a program by its path, no shell and no search along
// PATH, in a given working folder, and wait for its end.
#pragma once

#include "core/ports.h"

namespace platform::posix {

class PosixProcesses : public core::Processes {
 public:
  // program and folder are CP1251 script paths, mapped by NativePath. A relative program is
  // taken from the installer's current folder (made absolute before the child changes folder);
  // folder, when not empty, becomes the child's working folder (relative: from the installer's
  // current folder); empty folder: the installer's current folder. The child gets argv = {the
  // program's native path as the script gives it, not made absolute}, the installer's
  // environment and open inheritable descriptors, and the default action for SIGPIPE. Waits with
  // waitpid, without a time limit, retrying on EINTR. False (with *why) when the program could
  // not be started (missing, not executable, folder missing: all detected before the wait) or the
  // wait failed; true once the child has ended, with *exit_code its exit status (128 + the
  // signal's number when a signal ended it). Never throws.
  bool StartAndWait(const char* program, const char* folder, int* exit_code,
                    std::string* why) override;
};

}  // namespace platform::posix
