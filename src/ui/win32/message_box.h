// The default error handler's message box: modal, the error icon, the message and one OK button,
// captioned with the application title.
#pragma once

#include <string>

#include "platform/win32/windows_support.h"

namespace ui::win32 {

// Shows the box over owner (which takes no input meanwhile; may be null) and returns when the user
// has pressed OK. title and text are CP1251; the text is shown as given (see ui::ErrorBoxText).
void ShowErrorBox(HWND owner, const std::string& title, const std::string& text);

}  // namespace ui::win32
