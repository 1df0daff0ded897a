// The default error handler's message box: modal, the error icon, the message and one OK button,
// captioned with the application title.
#pragma once

#include <string>

#include "host/win32/windows.h"

namespace ui::win32 {

// Shows the box over owner (which takes no input meanwhile; may be null) and returns when the user
// has pressed OK. title and text are CP1251; the text is shown as given (see ui::ErrorBoxText).
// Input queued before the box opens is dropped first (DiscardQueuedInput): the box's own loop
// would take a key pressed during the step that failed as OK before anyone saw the box.
void ShowErrorBox(HWND owner, const std::string& title, const std::string& text);

// Drops the keys and clicks waiting in this thread's queue (the frame's clicks too). Input that
// arrived while a step ran is not the user's answer to what follows it: the next screen, or a box.
void DiscardQueuedInput();

}  // namespace ui::win32
