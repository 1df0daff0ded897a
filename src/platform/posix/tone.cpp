// The terminal bell as the installer's short tone.
#include "platform/posix/tone.h"

#include <unistd.h>

namespace platform::posix {

void PosixTone::Beep(unsigned, unsigned) {
  if (isatty(STDERR_FILENO) != 1) return;
  const char bell = '\a';
  // A bell that cannot be written is not worth reporting.
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &bell, 1);
}

}  // namespace platform::posix
