// The window's fonts as GDI fonts: the layout's faces at their character height, and the text
// helpers every drawing routine needs.
#pragma once

#include <string>
#include <string_view>

#include "host/win32/windows.h"
#include "ui/layout.h"

namespace ui::win32 {

// A font of the layout: its face at a character height of request.pixels (a negative height for
// CreateFontW: the cell without its internal leading), bold or regular, in its charset. Owned by
// the caller; empty only when the system is out of GDI objects.
host::win32::ScopedGdiObject MakeFont(const layout::FontRequest& request);

// CP1251 text as UTF-16 for the wide calls, through the project's one table.
std::wstring Wide(std::string_view cp1251);

// A layout colour as a COLORREF.
inline COLORREF Ref(layout::Rgb c) {
  return RGB(c.r, c.g, c.b);
}

}  // namespace ui::win32
