// Drawing of what has no window of its own: Mess and GaugeST on the form's surface, and the
// panels with their raised bevel, Label1, Bevel1 and Image1 on theirs. Pure GDI onto a given
// device context; coordinates are the surface's own.
#pragma once

#include <string>

#include "host/win32/windows.h"
#include "ui/layout.h"

namespace ui::win32 {

// A one-pixel raised frame (highlight top and left, shadow bottom and right) on r.
void DrawRaisedFrame(HDC dc, const layout::Rect& r);

// Mess: the background filled with the window's colour, then the lines of text (UTF-16, CR LF
// breaks, tabs expanded, "&" underlining the next character) left-aligned, not wrapped, the block
// centred vertically, cut at the label's edges.
void DrawMess(HDC dc, const layout::Rect& r, const std::wstring& text, HFONT font);

// GaugeST: a one-pixel border, the bar from the left in proportion to progress within
// [0, max], and "N%" centred in the inverse of what lies beneath it.
void DrawGauge(HDC dc, const layout::Rect& r, int progress, int max, HFONT font);

// A label on a surface already filled: from the top-left corner of r, not wrapped, transparent,
// in the system's window-text colour; not cut at r (the label is sized to its text).
void DrawLabel(HDC dc, const layout::Rect& r, const std::wstring& text, HFONT font);

}  // namespace ui::win32
