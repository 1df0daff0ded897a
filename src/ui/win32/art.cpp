// Loading of the icon and the side picture by their resource names.
#include "ui/win32/art.h"

namespace ui::win32 {

HICON AppIcon(int size) {
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                         size, size, LR_SHARED));
}

platform::win32::ScopedGdiObject SidePicture() {
  // Kept as a DIB section so that its pixels reach the screen unchanged whatever the display's
  // depth.
  return platform::win32::ScopedGdiObject(::LoadImageW(
      ::GetModuleHandleW(nullptr), L"SIDEPICTURE", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

}  // namespace ui::win32
