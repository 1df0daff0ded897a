// The system's own message box, in its wide form so that Cyrillic shows whatever the system's
// ANSI code page is.
#include "ui/win32/message_box.h"

#include "ui/win32/fonts.h"

namespace ui::win32 {

void DiscardQueuedInput() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
  while (::PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  // The frame's too: a click on the title bar's close button is input like any other.
  while (::PeekMessageW(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE)) {
  }
}

void ShowErrorBox(HWND owner, const std::string& title, const std::string& text) {
  DiscardQueuedInput();
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace ui::win32
