// The default error handler's message box: modal, an error icon, the message and one OK button,
// captioned with the application title.
#pragma once

#include <string>

namespace ui::fltk {

// Shows the box and returns when the user has pressed OK (or Enter, Escape, the close button).
// title and text are CP1251; the text is shown as given (see ui::ErrorBoxText). While the box is
// open the other windows take no input but are still redrawn. Needs an open display.
void ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace ui::fltk
