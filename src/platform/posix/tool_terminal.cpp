// Terminal test for mkinstall on POSIX hosts.
#include "platform/tool_terminal.h"

#include <unistd.h>

namespace platform {

bool StderrIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace platform
