// The system's own message box, in its wide form so that Cyrillic shows whatever the system's
// ANSI code page is.
#include "ui/win32/message_box.h"

#include "ui/win32/fonts.h"

namespace ui::win32 {

void ShowErrorBox(HWND owner, const std::string& title, const std::string& text) {
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace ui::win32
