// The wrapped window procedures of the two buttons and the face they paint.
#include "ui/win32/painted_button.h"

#include <string>

#include "ui/face_rect.h"
#include "ui/layout.h"
#include "ui/win32/fonts.h"

namespace ui::win32 {

PaintedButtons FormMainButtons;

namespace {

namespace hw = host::win32;

// The procedures the buttons had before SetNN.
WNDPROC saved_next = nullptr;
WNDPROC saved_cancel = nullptr;

constexpr COLORREF kFace = layout::kFaceColour.ColorRef();

// The button's own handling first, then the face after the four messages that ask for it.
LRESULT Wrapped(WNDPROC saved, HWND button, HWND window, UINT message, WPARAM wparam,
                LPARAM lparam) {
  const LRESULT result = ::CallWindowProcW(saved, window, message, wparam, lparam);
  switch (message) {
    case WM_SETFOCUS:
    case WM_PAINT:
    case WM_LBUTTONUP:
      PaintBitBtn(button, kFace, 0);
      break;
    case WM_LBUTTONDOWN:
      PaintBitBtn(button, kFace, 1);
      break;
    default:
      break;
  }
  return result;
}

}  // namespace

LRESULT CALLBACK NextWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return Wrapped(saved_next, FormMainButtons.next, window, message, wparam, lparam);
}

LRESULT CALLBACK CancelWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return Wrapped(saved_cancel, FormMainButtons.cancel, window, message, wparam, lparam);
}

void SetNN() {
  saved_next = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(FormMainButtons.next, GWLP_WNDPROC));
  ::SetWindowLongPtrW(FormMainButtons.next, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NextWndProc));
  saved_cancel =
      reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(FormMainButtons.cancel, GWLP_WNDPROC));
  ::SetWindowLongPtrW(FormMainButtons.cancel, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&CancelWndProc));
}

void FreeNN() {
  ::SetWindowLongPtrW(FormMainButtons.next, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved_next));
  ::SetWindowLongPtrW(FormMainButtons.cancel, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(saved_cancel));
}

void PaintBitBtn(HWND btn, COLORREF color, int pressed) {
  if (btn == nullptr) return;
  RECT bounds{};
  ::GetWindowRect(btn, &bounds);
  const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;

  // The button's caption, and its font's face and character height.
  std::wstring caption(static_cast<std::size_t>(::GetWindowTextLengthW(btn)) + 1, L'\0');
  caption.resize(static_cast<std::size_t>(
      ::GetWindowTextW(btn, caption.data(), static_cast<int>(caption.size()))));
  LOGFONTW own{};
  const auto own_font = reinterpret_cast<HGDIOBJ>(::SendMessageW(btn, WM_GETFONT, 0, 0));
  if (own_font == nullptr || ::GetObjectW(own_font, sizeof own, &own) == 0) return;
  const int pixels = own.lfHeight < 0 ? -own.lfHeight : own.lfHeight;

  // The whole window, not only the part in need of painting: the face is drawn completely.
  const hw::ScopedWindowDC dc(btn);
  if (!dc) return;
  const int s = PointSize(pixels, ::GetDeviceCaps(dc.get(), LOGPIXELSY));

  const hw::ScopedGdiObject brush(::CreateSolidBrush(color));
  const hw::ScopedSelect brush_in(dc.get(), brush.get());
  ::PatBlt(dc.get(), kFaceMargin, kFaceMargin, w - 2 * kFaceMargin, h - 2 * kFaceMargin, PATCOPY);

  const TextRect r = FaceTextRect(w, h, s, pressed);
  RECT text{r.left, r.top, r.right, r.bottom};
  const hw::ScopedGdiObject font(::CreateFontW(s, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                                RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                                DEFAULT_PITCH, own.lfFaceName));
  const hw::ScopedSelect font_in(dc.get(), font.get());
  ::SetBkMode(dc.get(), TRANSPARENT);
  // No text colour is set: the context's default, black. DT_CENTER alone: across only, from
  // the top, one line per line break, clipped to the rectangle, "&" marking the mnemonic.
  ::DrawTextW(dc.get(), caption.c_str(), static_cast<int>(caption.size()), &text, DT_CENTER);
  // The selections are undone, then the font and the brush deleted, then the context released.
}

}  // namespace ui::win32
