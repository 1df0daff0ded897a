// Keeping a window answering while its thread works: the installer's window over a long copy, and
// the wait for a started program.
#pragma once

namespace host::win32 {

// Answers the system while this thread is busy with a step: every message waiting for the
// thread's windows is handled (paints, the system's pings through sent messages), except the
// user's input (keys, mouse buttons and moves, the frame's mouse) and posted requests to close
// or to act from the system menu, which are dropped. A window that takes no message for five
// seconds is shown as not responding, and its user may end the install; one that calls this
// between pieces of work is not. WM_QUIT is posted again for the loop that waits for it.
void AnswerSystemMessages();

}  // namespace host::win32
