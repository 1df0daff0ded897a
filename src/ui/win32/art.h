// The pictures of the window, taken from the executable's own resources: the icon "MAINICON"
// (16 x 16 and 32 x 32) and the side picture, the bitmap "SIDEPICTURE" (100 x 300, 24-bit).
#pragma once

#include "platform/win32/windows_support.h"

namespace ui::win32 {

// The icon's image of size x size pixels from the running module; nullptr when the module has
// no such icon. Shared with the system (LR_SHARED): never destroyed by the caller.
HICON AppIcon(int size);

// The side picture as a DIB section, owned by the caller; empty when the module has none (then
// Panel1 shows its own colour only).
platform::win32::ScopedGdiObject SidePicture();

}  // namespace ui::win32
