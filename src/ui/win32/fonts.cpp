// The layout's fonts through CreateFontW; which face the system gives for the request is its own
// matter (the bitmap "MS Sans Serif" where it is installed).
#include "ui/win32/fonts.h"

#include "core/cp1251.h"

namespace ui::win32 {

host::win32::ScopedGdiObject MakeFont(const layout::FontRequest& request) {
  const std::wstring face = Wide(request.face);
  return host::win32::ScopedGdiObject(::CreateFontW(
      -request.pixels, 0, 0, 0, request.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
      static_cast<DWORD>(request.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
      DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

std::wstring Wide(std::string_view cp1251) {
  const std::u16string utf16 = core::ToUtf16(cp1251);
  return std::wstring(utf16.begin(), utf16.end());
}

}  // namespace ui::win32
