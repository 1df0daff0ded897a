// The Tone port on Windows: the system's beep at the given pitch and length.
#pragma once

#include "core/ports.h"

namespace platform::win32 {

// Beep(hertz, milliseconds); blocks for the tone's length. A machine without a speaker stays
// silent; nothing is reported.
class Win32Tone : public core::Tone {
 public:
  void Beep(unsigned hertz, unsigned milliseconds) override;
};

}  // namespace platform::win32
