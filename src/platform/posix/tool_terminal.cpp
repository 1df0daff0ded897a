// Terminal test for mkinstall on POSIX hosts.
#include "platform/posix/tool_terminal.h"

#include <unistd.h>

namespace platform::posix {

bool StderrIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace platform::posix
