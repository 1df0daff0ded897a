// The short tone.
#include "platform/win32/tone.h"

#include "host/win32/windows.h"

namespace platform::win32 {

void Win32Tone::Beep(unsigned hertz, unsigned milliseconds) {
  ::Beep(hertz, milliseconds);
}

}  // namespace platform::win32
