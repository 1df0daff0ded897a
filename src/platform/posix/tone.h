// The Tone port on POSIX hosts: the terminal bell, when there is a terminal to ring.
#pragma once

#include "core/ports.h"

namespace platform::posix {

// Writes one BEL to stderr when stderr is a terminal, else does nothing. The pitch and length
// cannot be chosen on a terminal and are ignored. Never fails, never blocks for long.
class PosixTone : public core::Tone {
 public:
  void Beep(unsigned hertz, unsigned milliseconds) override;
};

}  // namespace platform::posix
