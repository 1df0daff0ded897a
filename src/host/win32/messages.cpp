// Answering a thread's window messages between pieces of work.
#include "host/win32/messages.h"

#include "host/win32/windows.h"

namespace host::win32 {

namespace {

// Empties the thread's message queue without waiting, using a filter on message numbers to choose
// between dispatching a message and dropping it.
bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
         message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE || message == WM_MOUSEHOVER ||
         message == WM_MOUSELEAVE || message == WM_CLOSE || message == WM_SYSCOMMAND;
}

}  // namespace

void AnswerSystemMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      // Leaving at once is needed: another turn would fetch the quit message just posted, and the
      // loop would never end.
      return;
    }
    if (IsInput(msg.message)) continue;
    ::DispatchMessageW(&msg);
  }
}

}  // namespace host::win32
