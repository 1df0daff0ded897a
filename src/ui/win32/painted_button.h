// The painted faces of Next and Cancel: each button's window procedure is wrapped so that every
// message first gets the button's own handling (a click runs its handler inside it) and then,
// after WM_SETFOCUS, WM_PAINT, WM_LBUTTONDOWN (pressed) and WM_LBUTTONUP, the face is painted
// over the system's drawing: #90C090 inside a three-pixel margin and the caption in a regular
// weight, one pixel right and down while the button is held.
#pragma once

#include "host/win32/windows.h"

namespace ui::win32 {

// The two buttons the wrapped procedures paint; the window sets it as soon as its buttons
// exist, before FormCreate, and keeps it until it is destroyed. The procedures take the button
// from here, not from the handle that comes with the message.
struct PaintedButtons {
  HWND next = nullptr;
  HWND cancel = nullptr;
};
extern PaintedButtons FormMainButtons;

// Saves each button's window procedure and gives it the wrapping one: Next, then Cancel.
void SetNN();
// Gives both buttons back the procedures SetNN saved: Next, then Cancel. The saved procedures
// are never cleared.
void FreeNN();

// Paints the face of btn: fill color (a COLORREF) from (3, 3), W - 6 by H - 6; the caption in
// the button font's face at a cell height of its point size on this screen, weight 400,
// RUSSIAN_CHARSET, centred across the rectangle of ui::FaceTextRect, transparent, black. Every
// GDI object made here is released before it returns.
void PaintBitBtn(HWND btn, COLORREF color, int pressed);

LRESULT CALLBACK NextWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK CancelWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ui::win32
