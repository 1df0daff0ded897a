// The pictures of the window, taken from the executable's own resources: the icon "MAINICON"
// (16 x 16 and 32 x 32) and the side picture "SIDEPICTURE" (100 x 300, 24-bit), either a bitmap
// resource or, where the stub carries it packed to save room, an RT_RCDATA (10) resource holding
// the LZW stream of the BMP file.
#pragma once

#include "host/win32/windows.h"

namespace ui::win32 {

// The icon's image of size x size pixels from the running module; nullptr when the module has
// no such icon. Shared with the system (LR_SHARED): never destroyed by the caller.
HICON AppIcon(int size);

// The side picture as a DIB section, owned by the caller; empty when the module has none or it
// cannot be decoded (then Panel1 shows its own colour only).
host::win32::ScopedGdiObject SidePicture();

}  // namespace ui::win32
