// The layout's fonts through CreateFontW; which face the system gives for the request is its own
// matter (the bitmap "MS Sans Serif" where it is installed).
#include "ui/win32/fonts.h"

#include "core/cp1251.h"

namespace ui::win32 {

platform::win32::ScopedGdiObject MakeFont(const layout::FontSpec& spec) {
  const std::wstring face = Wide(spec.face);
  return platform::win32::ScopedGdiObject(::CreateFontW(
      -spec.pixels, 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
      static_cast<DWORD>(spec.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
      DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

std::wstring Wide(std::string_view cp1251) {
  const std::u16string utf16 = core::ToUtf16(cp1251);
  return std::wstring(utf16.begin(), utf16.end());
}

}  // namespace ui::win32
